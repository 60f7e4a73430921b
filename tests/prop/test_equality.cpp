// Property equality is deep and type-exact: NaN equals NaN, +0 equals -0,
// shapes and user bits do not count, member order does.
#include <gtest/gtest.h>

#include <limits>

#include "support/prop_support.h"

namespace {

const double nan_d = std::numeric_limits<double>::quiet_NaN();
const float nan_f = std::numeric_limits<float>::quiet_NaN();

// Builds a property that holds the values in linear order. A given shape must have as many
// elements as there are values, because keep_count throws otherwise; without one the array is a
// row.
template <class T>
ZProp array_of(std::vector<T> values, std::vector<unsigned> shape = {})
{
    ZProparray<T> a;
    for (const T& v : values)
        a.push_back(v);
    if (!shape.empty())
        a.set_size(shape, ZProparrayBase::keep_count);
    return ZProp(a);
}

// Appends the members in list order, which matters because equality compares members by position
// as well as by name and value.
ZProp members(std::initializer_list<std::pair<const char*, ZProp>> list)
{
    ZPropstruct s;
    for (const auto& m : list)
        s.emplace_back(m.first, m.second);
    return ZProp(s);
}

ZProp cells(std::initializer_list<ZProp> list)
{
    ZProp p;
    // Creates the cell array before the loop, so an empty list still gives a cell array and not an
    // empty property. Each p(i++) then grows the row by one cell.
    p.make_as<ZProparray<ZProp>>();
    unsigned i = 0;
    for (const ZProp& c : list)
        p(i++) = c;
    return p;
}

// One row of the table: both operands, the expected result, and a label that the failure messages
// print.
struct EqualityCase {
    const char* what;
    ZProp left;
    ZProp right;
    bool equal;
};

TEST(Equality, Table)
{
    // Differs from a plain array holding 1.0 in its user bits alone, so the table can show that
    // they do not count.
    ZProparray<double> with_bits;
    with_bits.userbits = 1;
    with_bits.push_back(1.0);

    // Neither a plain == nor a byte comparison would pass this table: == finds NaN unequal to
    // itself, while -NaN and NaN, like -0 and +0, differ in their sign bit. Complex values are
    // compared part by part, so NaN appears in the real and in the imaginary part. 2^40 and 2^40 +
    // 1 would be the same number after a conversion to float. Arrays compare element type, count
    // and linear order, which is why 2 x 3 equals 3 x 2. Narrow and wide text are equal because
    // both are held as ZPropstring.
    const std::vector<EqualityCase> cases = {
        {"two empties", ZProp(), ZProp(), true},
        {"empty and empty text", ZProp(), ZProp(ZPropstring()), false},
        {"empty and empty struct", ZProp(), ZProp(ZPropstruct()), false},
        {"empty and empty array", ZProp(), ZProp(ZProparray<double>()), false},
        {"int and double", ZProp(1), ZProp(1.0), false},
        {"int and uint", ZProp(1), ZProp(1u), false},
        {"int and array of one int", ZProp(1), array_of<int>({1}), false},
        {"int64 full width", ZProp(int64_t(1) << 40), ZProp((int64_t(1) << 40) + 1), false},
        {"NaN and NaN", ZProp(nan_d), ZProp(-nan_d), true},
        {"NaN and zero", ZProp(nan_d), ZProp(0.0), false},
        {"+0 and -0", ZProp(0.0), ZProp(-0.0), true},
        {"float NaN", ZProp(nan_f), ZProp(nan_f), true},
        {"float +0 and -0", ZProp(0.0f), ZProp(-0.0f), true},
        {"complex (NaN, 1)", ZProp(std::complex<double>(nan_d, 1)), ZProp(std::complex<double>(nan_d, 1)), true},
        {"complex (1, NaN) and (1, 2)", ZProp(std::complex<double>(1, nan_d)), ZProp(std::complex<double>(1, 2)),
         false},
        {"complex and its element", ZProp(std::complex<float>(1, 0)), ZProp(1.0f), false},
        {"arrays with NaN", array_of<double>({1, nan_d, 3}), array_of<double>({1, nan_d, 3}), true},
        {"complex arrays with NaN", array_of<std::complex<float>>({{1, nan_f}}),
         array_of<std::complex<float>>({{1, nan_f}}), true},
        {"complex arrays, NaN imaginary", array_of<std::complex<double>>({{1, nan_d}}),
         array_of<std::complex<double>>({{1, nan_d}}), true},
        {"complex arrays, NaN real", array_of<std::complex<double>>({{nan_d, 2}, {3, 4}}),
         array_of<std::complex<double>>({{nan_d, 2}, {3, 4}}), true},
        {"complex float arrays, NaN parts", array_of<std::complex<float>>({{nan_f, nan_f}}),
         array_of<std::complex<float>>({{-nan_f, nan_f}}), true},
        {"complex arrays, NaN and number", array_of<std::complex<double>>({{1, nan_d}}),
         array_of<std::complex<double>>({{1, 2}}), false},
        {"complex arrays, +0 and -0", array_of<std::complex<float>>({{0.0f, -0.0f}}),
         array_of<std::complex<float>>({{-0.0f, 0.0f}}), true},
        {"2x3 and 3x2", array_of<int>({1, 2, 3, 4, 5, 6}, {2, 3}), array_of<int>({1, 2, 3, 4, 5, 6}, {3, 2}), true},
        {"empty arrays of any shape", array_of<double>({}, {0, 0}), ZProp(ZProparray<double>()), true},
        {"one element differs", array_of<int>({1, 2}), array_of<int>({1, 3}), false},
        {"counts differ", array_of<int>({1, 2}), array_of<int>({1, 2, 0}), false},
        {"double and float arrays", array_of<double>({1}), array_of<float>({1}), false},
        {"user bits ignored", ZProp(with_bits), array_of<double>({1}), true},
        {"logical arrays", array_of<bool>({true, false}), array_of<bool>({true, false}), true},
        {"logical arrays differ", array_of<bool>({true, false}), array_of<bool>({true, true}), false},
        {"member order", members({{"a", ZProp(1)}, {"b", ZProp(2)}}), members({{"b", ZProp(2)}, {"a", ZProp(1)}}),
         false},
        {"same members", members({{"a", ZProp(1)}, {"b", ZProp(2)}}), members({{"a", ZProp(1)}, {"b", ZProp(2)}}),
         true},
        {"one member more", members({{"a", ZProp(1)}}), members({{"a", ZProp(1)}, {"b", ZProp(2)}}), false},
        {"member name case", members({{"a", ZProp(1)}}), members({{"A", ZProp(1)}}), false},
        {"nested member values", members({{"a", members({{"x", ZProp(nan_d)}})}}),
         members({{"a", members({{"x", ZProp(nan_d)}})}}), true},
        {"cells equal", cells({ZProp(1), ZProp("t"), ZProp()}), cells({ZProp(1), ZProp("t"), ZProp()}), true},
        {"cells int and double", cells({ZProp(1)}), cells({ZProp(1.0)}), false},
        {"text case", ZProp("abc"), ZProp("ABC"), false},
        {"text equal", ZProp("abc"), ZProp(L"abc"), true},
        {"string arrays", ZProp(ZProparray<ZPropstring>(2)), ZProp(ZProparray<ZPropstring>(1, 2)), true},
        {"rgb", ZProp(_s_zarn_RGB{1, 2, 3}), ZProp(_s_zarn_RGB{1, 2, 3}), true},
        {"rgb one channel", ZProp(_s_zarn_RGB{1, 2, 3}), ZProp(_s_zarn_RGB{1, 2, 4}), false},
        {"struct arrays", ZProp(ZProparray<ZPropstruct>(2)), ZProp(ZProparray<ZPropstruct>(2)), true},
    };
    for (const EqualityCase& c : cases) {
        EXPECT_EQ(c.left == c.right, c.equal) << c.what;
        // The swapped check catches a one-sided comparison. One that walked only the members of
        // its left operand would find {a} equal to {a, b} but not the reverse.
        EXPECT_EQ(c.right == c.left, c.equal) << c.what << " (swapped)";
    }
}

TEST(Equality, CopiesInfosAndLocksDoNotCount)
{
    ZProp p(array_of<double>({nan_d, 2}));
    ZProp shared(p);
    ZProp clone(p);
    // Until this call clone shares the holder of p; afterwards the same value is held twice, so
    // comparing the two has to look at the contents. The array contains a NaN, which makes the
    // comparison with itself below a real check too.
    clone.own();
    EXPECT_TRUE(p == p);
    EXPECT_TRUE(p == shared);
    EXPECT_TRUE(p == clone);
    // The two uses are p and shared, since clone left the holder when it was unshared.
    EXPECT_EQ(use_count(p), 2u) << "comparison neither copies nor unshares";

    ZProp locked(5);
    ASSERT_TRUE(locked.lock());
    ZProp with_info(5);
    // The info pointer really points to an int, and the deleter casts it back so that delete gets
    // the type that new created. Nothing here reads through it.
    with_info.set_info(boost::shared_ptr<ZPropInfo>(reinterpret_cast<ZPropInfo*>(new int(0)),
                                                    [](ZPropInfo* i) { delete reinterpret_cast<int*>(i); }));
    EXPECT_TRUE(locked == with_info);
}

}  // namespace
