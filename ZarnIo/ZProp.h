#ifndef ZARNIO_ZPROP_H
#define ZARNIO_ZPROP_H

#include <boost/shared_ptr.hpp>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "ZarnIo/ZPropTypes.h"
#include "ZarnIo/ZProparray.h"
#include "ZarnIo/ZPropstring.h"
#include "ZarnIo/ZarnExport.h"
#include "ZarnIo/ZarnLimits.h"

// Carried for clients; the library never defines or reads it.
class ZPropInfo;

namespace Zarn::prop {
struct HolderAccess;
}

// A property value: one typed scalar, complex scalar, RGB colour, text,
// struct or N-dimensional array, or nothing. The value lives in a holder
// that copies share (copy-on-write):
//   - a copy shares the holder (one count increment), unless the holder is
//     locked, in which case the copy takes its own clone;
//   - every non-const typed operation first makes the property the sole user
//     of its holder (a clone when it is shared), then checks the type;
//   - lock() keeps a holder from ever being shared again.
// Nested values (cells, struct members) share their holders in turn and are
// unshared one level at a time, each when it is about to change.
//
// The info pointer belongs to this property alone: copies do not take it,
// copy assignment drops it, typed assignment and make_as keep it.
//
// Typed access never converts: the held type must be exactly T, or the call
// throws ZarnError "Type mismatch: found %s%s, expected %s%s" (the code
// names, each followed by "[]" for an array).
//
// No locks and no atomics: a property and every property that shares its
// holder are used by one thread at a time.
//
// Thread safety: one thread at a time, as above; set_info() replaces the kept
// information though it is const.
class ZARN_API ZProp final {
public:
    // The type-erased holder; `count` properties use it.
    class placeholder {
    public:
        virtual ~placeholder() = default;
        virtual const std::type_info& type() const = 0;
        virtual const void* value_ptr() const = 0;
        virtual void* value_ptr() = 0;
        // A new holder with a copy of the value (count 1, unlocked).
        virtual placeholder* clone() const = 0;
        virtual int get_id() const = 0;
        // The array part of a held ZProparray, else null.
        virtual ZProparrayBase* array_base() = 0;

        unsigned count = 1;
        bool locked = false;
    };
    template <class T>
    class holder;

    ZProp() = default;
    ZProp(const ZProp& other);
    // Takes the other's holder and info; the other is left empty.
    ZProp(ZProp&& other) noexcept;
    // A new holder with a copy of the value; for the 48 held types only.
    template <class T, std::enable_if_t<Zarn::prop::held<T>, int> = 0>
    ZProp(const T& value) : holder_(new_holder(value))
    {
    }
    // Narrow text in encoding 1 (ZPropstring::system_codepage); wide text is
    // UTF-32, converted to UTF-16.
    ZProp(const char* text);
    ZProp(const std::string& text);
    ZProp(const wchar_t* text);
    ZProp(const std::wstring& text);
    ~ZProp();

    // Shares the other's holder (a clone when it is locked); the target ends
    // without info. Self-assignment keeps the value, drops the info and
    // replaces a locked holder by an unlocked clone.
    ZProp& operator=(const ZProp& other);
    // Takes the other's holder and info.
    ZProp& operator=(ZProp&& other) noexcept;
    // Typed assignment: a new holder with a copy of the value, whatever was
    // held before; keeps the info. Offered for the complex numbers, int,
    // ZProparray<double> and the complex arrays.
    template <class T, std::enable_if_t<Zarn::prop::assign<T>, int> = 0>
    ZProp& operator=(const T& value);
    template <class T,
              std::enable_if_t<Zarn::prop::held<T> && !Zarn::prop::assign<T>, int> = 0>
    ZProp& operator=(const T& value) = delete;

    // Exchanges holders and infos / holders only.
    ZProp& swap(ZProp& other) noexcept;
    ZProp& swap_value(ZProp& other) noexcept;

    // Makes this property the sole user of its holder.
    void own();
    // Locks a holder used by this property alone and returns true (true for
    // an empty property); false, with nothing changed, when it is shared.
    bool lock() const;
    // Gives the holder up; keeps the info.
    void clear();

    bool empty() const { return holder_ == nullptr; }
    // typeid(void) and 0 for an empty property.
    const std::type_info& type() const;
    int get_id() const;
    // The address of the held value (null for an empty property). Neither
    // form unshares: a write reaches every property sharing the holder.
    const void* value_ptr() const;
    void* value_ptr();

    boost::shared_ptr<ZPropInfo> get_info() const { return info_; }
    void set_info(boost::shared_ptr<ZPropInfo> info) const { info_.swap(info); }

    // The held value as T. The const form changes nothing; the non-const
    // form unshares first (also when the check then fails).
    template <class T, std::enable_if_t<Zarn::prop::get_const<T>, int> = 0>
    const T& get_as() const;
    template <class T, std::enable_if_t<Zarn::prop::get_mutable<T>, int> = 0>
    T& get_as();

    // get_as<T>() after giving an empty property the default T (0, false,
    // empty text, struct or array). make_as<ZProp>() always fails.
    template <class T, std::enable_if_t<Zarn::prop::get_mutable<T>, int> = 0>
    T& make_as();
    // For an array type: an empty property gets count value-initialised
    // elements (no stored shape); a held array is returned untouched.
    template <class A, std::enable_if_t<Zarn::prop::array_with<A, Zarn::prop::held_element>,
                                        int> = 0>
    A& make_as(unsigned count);

    // Cells of a cell array and elements of a struct array. The non-const
    // forms make an empty property the array and grow it as needed; the
    // const forms neither change nor grow.
    ZProp& operator()(unsigned i, unsigned j = ZProparrayBase::absent,
                      unsigned k = ZProparrayBase::absent, unsigned l = ZProparrayBase::absent);
    const ZProp& operator()(unsigned i, unsigned j = ZProparrayBase::absent,
                            unsigned k = ZProparrayBase::absent,
                            unsigned l = ZProparrayBase::absent) const;
    ZPropstruct& s(unsigned i, unsigned j = ZProparrayBase::absent,
                   unsigned k = ZProparrayBase::absent, unsigned l = ZProparrayBase::absent);
    const ZPropstruct& s(unsigned i, unsigned j = ZProparrayBase::absent,
                         unsigned k = ZProparrayBase::absent,
                         unsigned l = ZProparrayBase::absent) const;

    // The held array's shape part, without unsharing. For a non-array:
    // null, or with `required` ZarnError "Type mismatch: expected 'array' type!".
    ZProparrayBase* get_arr(bool required) const;

    // The address of the held value / a copy of it (arrays deep), after the
    // exact type check; out is untouched on failure.
    template <class T, std::enable_if_t<Zarn::prop::pointer<T>, int> = 0>
    void get_ptr(const T*& out) const;
    template <class T, std::enable_if_t<Zarn::prop::copy_out<T>, int> = 0>
    void get_to(T& out) const;

    // The property at a path below this one (see "Property paths" below);
    // the empty path is this property. With create, what is missing on the
    // way is made: an empty property becomes a struct, a cell array or a
    // struct array as the segment asks, and arrays grow. Without create
    // nothing is made. The non-const forms unshare the properties they pass
    // (copy-on-write); the const forms change nothing at all.
    // Throws ZarnError; what was created before a failure stays.
    ZProp& getp(const std::string& path, bool create);
    const ZProp& getp(const std::string& path) const;
    ZProp& operator[](const std::string& path) { return getp(path, true); }
    const ZProp& operator[](const std::string& path) const { return getp(path); }

    // Deep, type-exact equality: strings by their UTF-16 units, structs
    // member by member in order, arrays element by element in storage order
    // (shapes and user bits ignored), cells recursively. NaN equals NaN and
    // +0 equals -0. Never throws ZarnError; changes nothing.
    bool operator==(const ZProp& other) const;

private:
    friend struct Zarn::prop::HolderAccess;

    template <class T>
    static placeholder* new_holder(const T& value);
    // The held value's address after the exact type check.
    const void* checked_value(const std::type_info& wanted, int wanted_code) const;
    void replace_holder(placeholder* fresh) noexcept;

    placeholder* holder_ = nullptr;
    mutable boost::shared_ptr<ZPropInfo> info_;
};

// Ordered named members, each a ZProp, in insertion order. Copying copies
// every name and shares every member's holder (the ZProp copy rule).
// Names are narrow, compared byte for byte. The members that paths create
// have unique, valid names; where the vector interface has added a
// duplicate, every lookup acts on the first member of that name.
//
// Thread safety: as ZProp; one thread at a time.
class ZARN_API ZPropstruct : public std::vector<std::pair<std::string, ZProp>> {
public:
    ZPropstruct() = default;

    // The first member of that name, or end().
    iterator find(const std::string& name);
    const_iterator find(const std::string& name) const;
    bool has_key(const std::string& name) const { return find(name) != end(); }

    // As ZProp::getp, but the path must start with a member name; a missing
    // member is appended (with create) or fails with
    // "Struct member '%s' does not exist!".
    ZProp& getp(const std::string& path, bool create);
    const ZProp& getp(const std::string& path) const;
    ZProp& operator[](const std::string& path) { return getp(path, true); }
    const ZProp& operator[](const std::string& path) const { return getp(path); }
    // Members by position stay reachable: s[0] is the first member.
    using std::vector<std::pair<std::string, ZProp>>::operator[];

    // Removes the first member of that name; false when there is none.
    bool erase(const std::string& name);
    using std::vector<std::pair<std::string, ZProp>>::erase;
};

// Property paths: member names joined by '.', with index lists in "(...)"
// for an element of a struct array (a member must follow) and in "{...}" for
// a cell of a cell array, as in "a.b(2).c{1,3}". A dot before a bracket is
// optional; a member after a bracket needs one. An index list is one or more
// decimal indices separated by ','; one index i means the position (0, i).
// Indices are read leniently (leading blanks and a sign allowed, trailing
// text ignored, no digits reading 0) but must lie in 0..2147483647.
// A path has at most ZARN_PROP_MAX_PATH_SEGMENTS segments, the library's
// nesting bound.
constexpr unsigned ZARN_PROP_MAX_PATH_SEGMENTS = ZARN_MAX_NESTING_DEPTH;

// A name is valid when it is not empty, starts with an ASCII letter or '_'
// and goes on with ASCII letters, digits, '_' or '-'.
ZARN_API bool zarn_prop_is_valid_name(const std::string& name);
// A path is valid when it can be built from an empty property (the empty
// path included). Never throws.
ZARN_API bool zarn_prop_is_valid_path(const std::string& path);

// Make room for count elements without copying a holder: when count is not
// below the capacity, the elements move into a block of exactly count
// (holders and infos exchanged, locked holders stay locked); otherwise
// nothing happens.
ZARN_API void zarn_prop_reserve(std::vector<ZProp>& cells, unsigned count);
ZARN_API void zarn_prop_reserve(std::vector<std::pair<std::string, ZProp>>& members, unsigned count);

extern template class ZProparray<ZProp>;
extern template class ZProparray<ZPropstruct>;
extern template class ZProparray<ZPropstring>;

#endif
