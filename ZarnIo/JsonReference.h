#ifndef ZARNIO_JSONREFERENCE_H
#define ZARNIO_JSONREFERENCE_H

// Typed references: small objects that stand for one member of a JSON tree
// and guard its kind. A reference checks the member when it is made and
// every value assigned through it, by the rule of its kind tag K
// (Json::Kind<K>: Json::Object, std::string, bool, int, double, and the OME
// kinds of OmeKinds.h).
//
// A reference owns nothing: the tree must outlive it and its copies. A copy
// refers to the same member, and assigning another reference copies the
// value, never the binding. A const reference only reads: it gives no
// modifiable access to its member and converts nothing (its accessors read
// what a conversion would give, or throw BadCast); a non-const reference
// reads through the accessors of Json::Value, which may convert the member
// in place.
//
// Two policies: Json::PlainReference only checks and stores;
// Json::SignalingReference also tells its change listener (when one is set)
// about every assignment that changes the member.
//
// Thread safety: a reference has no state of its own besides its listener;
// const members of one reference, and reads of its tree, may run on several
// threads at once; an assignment or a non-const accessor needs exclusive
// access to the member.

#include <boost/shared_ptr.hpp>
#include <string>
#include <utility>

#include "ZarnIo/Json.h"
#include "ZarnIo/ZarnExport.h"

namespace Json {

template <class K, class Policy>
class ZARN_API TypedReference;

struct ZARN_API PlainReference {
    template <class K>
    using Reference = TypedReference<K, PlainReference>;
};

struct ZARN_API SignalingReference {
    template <class K>
    using Reference = TypedReference<K, SignalingReference>;
};

// Told about a changed member. The content is that of Json::Kind<K>: the
// map for Json::Object, the text for the string kinds, the enumeration value
// for Ome::DimensionOrder and Ome::Type, the member's value for the others.
template <class Content>
class ZARN_API ChangeListener {
public:
    virtual ~ChangeListener() = default;
    virtual void changed(const Content& content) = 0;
};

// The member a reference stands for.
class ZARN_API ReferenceTarget {
public:
    Value& operator*() { return *target_; }
    const Value& operator*() const { return *target_; }
    Value* operator->() { return target_; }
    const Value* operator->() const { return target_; }
    Value* target() { return target_; }
    const Value* target() const { return target_; }

protected:
    explicit ReferenceTarget(Value* target) : target_(target) {}

    Value* target_;
};

namespace reference_policy {

template <class K, class Policy>
class Listener {
protected:
    void notify(const Value&) const {}
};

template <class K>
class Listener<K, SignalingReference> {
public:
    using Content = typename Kind<K>::Content;

    // Installs (or with an empty pointer removes) the listener. Copies of
    // the reference made afterwards share it.
    void set_listener(boost::shared_ptr<ChangeListener<Content>> listener)
    {
        listener_ = std::move(listener);
    }
    const boost::shared_ptr<ChangeListener<Content>>& listener() const { return listener_; }

protected:
    void notify(const Value& member) const
    {
        if (listener_)
            listener_->changed(Kind<K>::content(member));
    }

private:
    boost::shared_ptr<ChangeListener<Content>> listener_;
};

}  // namespace reference_policy

// How a reference binds to its member: checked (a null member first takes
// the default, where one is given), as usual; or as_is, for a copy of a tree
// whose references were made, and checked, before: nothing is checked or
// filled, so a value put there past the rules is refused only when used.
enum class Bind { checked, as_is };

template <class K, class Policy>
class TypedReference : public ReferenceTarget, public reference_policy::Listener<K, Policy> {
public:
    using Tag = K;

    // Binds to target and checks what it holds (BadCast when the rule
    // refuses it; some rules convert the member in place first); as_is
    // checks nothing.
    explicit TypedReference(Value* target, Bind how = Bind::checked) : ReferenceTarget(target)
    {
        if (how == Bind::checked)
            Kind<K>::check(*target_);
    }

    // The same, after putting default_value into a null member. A refused
    // member throws BadCast with the default already stored; as_is neither
    // fills nor checks.
    TypedReference(Value* target, const Value& default_value, Bind how = Bind::checked) : ReferenceTarget(target)
    {
        if (how == Bind::as_is)
            return;
        if (target_->is_null())
            *target_ = default_value;
        Kind<K>::check(*target_);
    }

    // The copy refers to the same member and shares the listener.
    TypedReference(const TypedReference&) = default;

    // Assigning another reference assigns its member's value.
    TypedReference& operator=(const TypedReference& other) { return *this = *other; }

    // Checks v (a rule that converts works on a copy, which is stored) and
    // stores it; BadCast leaves the member as it was. With the signaling
    // policy an equal value of the same kind changes nothing and tells
    // nobody; any other is stored and the listener is told. An exception from
    // the listener reaches the caller after the member has changed.
    TypedReference& operator=(const Value& v)
    {
        if (unchanged_by(v))
            return *this;
        return store(Value(v));
    }
    TypedReference& operator=(Value&& v)
    {
        if (unchanged_by(v))
            return *this;
        return store(std::move(v));
    }

    bool is_null() const { return target_->is_null(); }

    // The accessors of Json::Value applied to the member (they may convert
    // it in place, bypassing the kind check: use them to read).
    Object& as_object() { return target_->as_object(); }
    std::string& as_string() { return target_->as_string(); }
    std::int32_t& as_int() { return target_->as_int(); }
    double& as_double() { return target_->as_double(); }
    Value& operator[](const std::string& key) { return (*target_)[key]; }

    // The same reads without changing anything: a null member reads as an
    // empty object or string (and a missing key as null), an integer as its
    // double, a whole double as its integer; other kinds throw BadCast.
    const Object& as_object() const { return read_object(*target_); }
    const std::string& as_string() const { return read_string(*target_); }
    std::int32_t as_int() const { return read_int(*target_); }
    double as_double() const { return read_double(*target_); }
    const Value& operator[](const std::string& key) const { return read_member(*target_, key); }

private:
    bool unchanged_by(const Value& v) const
    {
        return std::is_same<Policy, SignalingReference>::value && target_->kind() == v.kind() &&
               *target_ == v;
    }

    TypedReference& store(Value&& checked)
    {
        Kind<K>::check(checked);
        *target_ = std::move(checked);
        this->notify(*target_);
        return *this;
    }
};

}  // namespace Json

#endif
