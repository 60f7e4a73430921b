/*
 * Declares a stack held entirely in ordinary vectors, so code written against the stack interface
 * can be tested on known samples. A test builds one from typed values or as zeros, passes it on
 * through the interface, and reads the result back as typed values or raw bytes. The type code,
 * sizes and byte buffer must agree, and only construction establishes this.
 */
#ifndef TESTS_STACK_SUPPORT_VECTOR_STACK_H
#define TESTS_STACK_SUPPORT_VECTOR_STACK_H

// A stand-in stack over a byte vector: type, sizes, labels and samples work;
// every other slot throws std::logic_error. Enough for regions, positions,
// iterators and the copy loops.

#include <cstring>
#include <string>
#include <vector>

#include "ZarnIo/ZStackInterface.h"

class VectorStack final : public ZStackInterface {
public:
    VectorStack(int type, std::vector<unsigned> sizes);
    // Declaring the destructor suppresses the implicit move operations, so passing a stack on by
    // value copies its vectors; each copy then owns separate samples.
    ~VectorStack() override;

    // The type code follows from T. The copy length comes from the sizes, not from values, so
    // values must hold at least that many elements: sizes {2, 3} need six.
    template <class T>
    static VectorStack of(std::vector<unsigned> sizes, const std::vector<T>& values)
    {
        VectorStack s(ZarnDtCode<T>::value, std::move(sizes));
        if (!s.bytes_.empty())
            std::memcpy(s.bytes_.data(), values.data(), s.bytes_.size());
        return s;
    }
    // T is not checked against the stored type; the bytes are simply reinterpreted, so callers
    // pass the matching type.
    template <class T>
    std::vector<T> values() const
    {
        // The division drops a partial element at the end: 6 bytes read as a four-byte type give
        // one value.
        std::vector<T> out(bytes_.size() / sizeof(T));
        if (!out.empty())
            std::memcpy(static_cast<void*>(out.data()), bytes_.data(), out.size() * sizeof(T));
        return out;
    }
    // Meant for changing bytes in place. Resizing the vector would break its agreement with the
    // sizes and invalidate pointers from get_data_ptr.
    std::vector<unsigned char>& bytes() { return bytes_; }
    // The count is not compared with the rank, so a test can also set too few or too many labels.
    void set_labels_for_test(std::vector<std::string> labels) { labels_ = std::move(labels); }

    // Working slots.
    unsigned get_rank() const override { return unsigned(sizes_.size()); }
    unsigned get_dimension_size(unsigned axis) const override;
    // Returns a reference to the member, valid only as long as this stack lives.
    const std::vector<unsigned>& get_sizes() const override { return sizes_; }
    int get_dt() const override { return type_; }
    const std::vector<std::string>& get_labels() const override { return labels_; }
    unsigned get_number_of_elements() const override;
    // Null when there are no bytes, as with sizes {4, 0}; an empty vector's own data() need not be
    // null.
    const unsigned char* get_data_ptr() const override { return bytes_.empty() ? nullptr : bytes_.data(); }
    unsigned char* get_data_ptr() override { return bytes_.empty() ? nullptr : bytes_.data(); }

    // Stand-in slots.
    void create(const std::vector<unsigned>&, int) override;
    void create(const ZStackInfoInterface*, int) override;
    void create(const ZStackInfoInterface*, const ZStackRegion&) override;
    void set_info(const ZStackInfoInterface*) override;
    void set_name(const std::string&) override;
    void set_acquisition_date() override;
    void set_description(const std::string&) override;
    void set_len(unsigned, double) override;
    void set_len(const std::vector<double>&) override;
    void set_off(unsigned, double) override;
    void set_off(const std::vector<double>&) override;
    void set_labels(const std::vector<std::string>&) override;
    void set_stack_position(const ZStackPosition&) override;
    void set_col_labels(unsigned, const std::vector<std::string>&) override;
    void set_col_positions(unsigned, const std::vector<double>&) override;
    void set_label(unsigned, const std::string&) override;
    void set_units(unsigned, const si::value&) override;
    void set_data_units(const si::value&) override;
    // Throws here; bytes().size() gives the byte count instead.
    unsigned get_size(int) const override;
    const std::string& get_description() const override;
    const std::string& get_name() const override;
    const std::vector<double>& get_lengths() const override;
    const std::vector<double>& get_offsets() const override;
    const std::vector<std::string>& get_col_labels(unsigned) const override;
    const std::vector<double>& get_col_positions(unsigned) const override;
    double get_col_position(unsigned, unsigned) const override;
    bool is_equidistant(unsigned) const override;
    const ZStackPosition& get_stack_position() const override;
    double get_length(unsigned) const override;
    double get_offset(unsigned) const override;
    const std::string& get_label(unsigned) const override;
    si::value get_units(unsigned) const override;
    const si::value& get_data_units() const override;
    const std::string& get_meta_data_string() const override;
    Ome::Image<Json::SignalingReference>& meta_data() override;
    void copy(const ZStackInterface*, const ZStackRegion&) override;
    void copy(const ZStackInterface*, int) override;
    void destroy() override;
    void resize(Ome::Type, const std::vector<unsigned>&) override;
    bool is_shared() const override { return false; }
    const char* share() const override;

private:
    int type_;
    // Must stay declared before labels_, because members are initialised in declaration order and
    // the constructor sizes labels_ from this one.
    std::vector<unsigned> sizes_;
    std::vector<std::string> labels_;
    // Holds element count times element size bytes, with no padding between elements.
    std::vector<unsigned char> bytes_;
};

#endif
