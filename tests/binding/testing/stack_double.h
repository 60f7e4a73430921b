#ifndef KORPY_TESTS_BINDING_STACK_DOUBLE_H
#define KORPY_TESTS_BINDING_STACK_DOUBLE_H

// A Remote::Stack that holds what a test gives it, values no local stack
// can have included (codes outside the pixel types, sizes beyond 32 bits,
// texts that are not UTF-8), or that fails every operation with one text,
// or whose share() waits at a gate that the test opens.

#include <cstddef>
#include <string>
#include <vector>

#include "ZarnIo/Json.h"
#include "ZarnIo/RemoteStack.h"

namespace Testing {

class StackDouble : public Remote::Stack {
public:
    std::string name() const override { return check(), name_; }
    void set_name(const std::string& to) override { check(), name_ = to; }
    std::string description() const override { return check(), description_; }
    void set_description(const std::string& to) override { check(), description_ = to; }
    Remote::Type type() const override { return check(), type_; }
    std::size_t number_of_elements() const override { return check(), elements_; }
    std::size_t number_of_dimensions() const override { return check(), sizes_.size(); }
    std::size_t size(int dimension) const override { return check(), sizes_.at(std::size_t(dimension)); }
    std::vector<std::size_t> sizes() const override { return check(), sizes_; }
    std::string label(int dimension) const override { return check(), labels_.at(std::size_t(dimension)); }
    void set_label(int dimension, const std::string& to) override { check(), labels_.at(std::size_t(dimension)) = to; }
    std::vector<std::string> labels() const override { return check(), labels_; }
    void set_labels(const std::vector<std::string>& to) override { check(), labels_ = to; }
    double length(int dimension) const override { return check(), lengths_.at(std::size_t(dimension)); }
    void set_length(int dimension, double to) override { check(), lengths_.at(std::size_t(dimension)) = to; }
    std::vector<double> lengths() const override { return check(), lengths_; }
    void set_lengths(const std::vector<double>& to) override { check(), lengths_ = to; }
    double offset(int dimension) const override { return check(), offsets_.at(std::size_t(dimension)); }
    void set_offset(int dimension, double to) override { check(), offsets_.at(std::size_t(dimension)) = to; }
    std::vector<double> offsets() const override { return check(), offsets_; }
    void set_offsets(const std::vector<double>& to) override { check(), offsets_ = to; }
    Json::Object meta_data() const override { return check(), meta_data_; }
    std::string share() const override { return check(), pass_gate(), share_; }

    Remote::Type type_ = Remote::type_uint8;
    std::vector<std::size_t> sizes_;
    std::size_t elements_ = 0;
    std::string name_;
    std::string description_;
    std::vector<std::string> labels_;
    std::vector<double> lengths_;
    std::vector<double> offsets_;
    Json::Object meta_data_;
    std::string share_;
    // When not empty, every operation throws std::runtime_error with it.
    std::string failure_;
    // When not -1, share() writes a byte to entered_ and then waits for one
    // from release_ (pipe descriptors of the test).
    int entered_ = -1;
    int release_ = -1;

private:
    void check() const;
    void pass_gate() const;
};

}  // namespace Testing

#endif
