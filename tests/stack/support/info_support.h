#ifndef TESTS_STACK_SUPPORT_INFO_SUPPORT_H
#define TESTS_STACK_SUPPORT_INFO_SUPPORT_H

// Helpers for the stack description tests: a description whose lock and
// protected setters the tests can reach, a fake Remote::Stack, and reads of
// the OME image element.

#include <string>
#include <vector>

#include "ZarnIo/RemoteStack.h"
#include "ZarnIo/ZStackInfo.h"

class TestInfo : public ZStackInfoImp {
public:
    using ZStackInfoImp::ZStackInfoImp;
    using ZStackInfoImp::ome_list_bytes;
    using ZStackInfoImp::set_locked;
    using ZStackInfoImp::set_sizes;
    using ZStackInfoImp::set_stored_description;
    using ZStackInfoImp::set_stored_ome_bytes;
    using ZStackInfoImp::set_type;
    using ZStackInfoImp::set_variable_size;
    using ZStackInfoImp::set_variable_type;
};

// A stack of the host as plain values; every call is logged by name.
struct FakeRemoteStack : Remote::Stack {
    std::vector<std::string> labels_ = {"X", "Y"};
    int type_ = 0x4;
    Json::Object meta_;
    std::vector<std::size_t> sizes_ = {4, 3};
    std::vector<double> lengths_ = {8.0, 6.0};
    std::vector<double> offsets_ = {1.0, 2.0};
    mutable std::vector<std::string> calls;

    std::string name() const override { return ""; }
    void set_name(const std::string&) override {}
    std::string description() const override { return ""; }
    void set_description(const std::string&) override {}
    Remote::Type type() const override { return log("type"), Remote::Type(type_); }
    std::size_t number_of_elements() const override { return 0; }
    std::size_t number_of_dimensions() const override { return sizes_.size(); }
    std::size_t size(int d) const override { return sizes_.at(size_t(d)); }
    std::vector<std::size_t> sizes() const override { return log("sizes"), sizes_; }
    std::string label(int d) const override { return labels_.at(size_t(d)); }
    void set_label(int, const std::string&) override {}
    std::vector<std::string> labels() const override { return log("labels"), labels_; }
    void set_labels(const std::vector<std::string>&) override {}
    double length(int d) const override { return lengths_.at(size_t(d)); }
    void set_length(int, double) override {}
    std::vector<double> lengths() const override { return log("lengths"), lengths_; }
    void set_lengths(const std::vector<double>&) override {}
    double offset(int d) const override { return offsets_.at(size_t(d)); }
    void set_offset(int, double) override {}
    std::vector<double> offsets() const override { return log("offsets"), offsets_; }
    void set_offsets(const std::vector<double>&) override {}
    Json::Object meta_data() const override { return log("meta_data"), meta_; }
    std::string share() const override { return ""; }

private:
    void log(const char* call) const { calls.push_back(call); }
};

// The "ome:Pixels" member of a description's OME image element.
inline const Json::Value& pixel(ZStackInfoImp& info, const std::string& key)
{
    return info.meta_data().pixels[key];
}

// The attribute of every plane (or channel) element, in list order.
template <class List>
std::vector<Json::Value> each(const List& list, const char* key)
{
    std::vector<Json::Value> out;
    for (const auto& view : list)
        out.push_back(view->element[key]);
    return out;
}

// The JSON array under a list's tag in the pixels content, whatever views
// are bound.
inline size_t stored_elements(ZStackInfoImp& info, const char* tag)
{
    const Json::Value& member = info.meta_data().pixels_content[tag];
    const Json::List* list = member.if_list();
    return list ? list->size() : 0;
}

#endif
