/*
 * Compares formatted numbers with their exact expected text, blanks included, so padding, rounding
 * and overflow are checked together. The field functions take a width, and the real ones also a
 * count of decimals; a value that does not fit fills the width with asterisks. The free-form
 * functions take only the value and choose between plain and exponent notation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/fields.h"

using namespace support;

// The value is kept as a double and narrowed only when single is set, so one literal can expect
// two texts: 9.9995 at three decimals gives 10.000 as a float but 9.999 as a double.
struct RealCase {
    double value;
    bool single;
    int w, d;
    const char* text;
};

// The zero before the point is dropped when decimals follow (.500) but kept when none do (0.), so
// 0.0 with no decimals needs two characters and overflows width 1. Rounding comes before the width
// check: 99.5 becomes "100.", which fits width 4 and gives asterisks in 3.
TEST(Fields, RealFieldsRoundHalfUpOnShownDigits) {
    const RealCase cases[] = {
        // The documented examples.
        {12345.678, true, 14, 5, "   12345.68000"},
        {0.5, true, 10, 3, "      .500"},
        {1234567.0, true, 10, 3, "**********"},
        {-0.0004, true, 6, 3, "  .000"},
        {2.5, true, 4, 0, "  3."},
        {0.2, true, 3, 0, " 0."},
        {-0.25, true, 6, 3, " -.250"},
        // Carries through every shown digit.
        {9.9995, true, 8, 3, "  10.000"},   // float 9.99950027...
        {9.9995, false, 8, 3, "   9.999"},  // double 9.99949999...
        {0.9995, true, 6, 3, "  .999"},     // float 0.99949997...
        {0.9995, false, 6, 3, " 1.000"},
        {-0.9996, true, 7, 3, " -1.000"},
        {99.5, true, 4, 0, "100."},
        {99.5, true, 3, 0, "***"},
        {0.05, false, 5, 1, "   .1"},
        // Half-up on the 17-digit form, not on the binary value.
        {0.125, false, 6, 2, "   .13"},
        {2.675, false, 6, 2, "  2.67"},  // 2.67499999999999982
        {-2.5, true, 4, 0, " -3."},
        // Significance cap: positions beyond 7 (16) digits are zeros.
        {123456789.0, true, 12, 2, "123456800.00"},
        {1.0 / 3.0, true, 12, 10, " .3333333000"},
        {1.0 / 3.0, false, 20, 18, " .333333333333333300"},
        {16777217.0, false, 11, 1, " 16777217.0"},
        {0.00012345678, true, 12, 10, " .0001234568"},
        // Negative values rounding to zero lose their sign; negative zero too.
        {-0.0, true, 5, 2, "  .00"},
        {-0.0, true, 3, 0, " 0."},
        {-0.004, false, 5, 2, "  .00"},
        {-0.005, true, 5, 2, "  .00"},  // float -0.00499999988...
        {-0.005, false, 5, 2, " -.01"},
        {0.0, false, 1, 0, "*"},
        // Exact fit and one over.
        {-123.456, true, 8, 3, "-123.456"},
        {-123.456, true, 7, 3, "*******"},
    };
    for (const RealCase& c : cases) {
        std::string got =
            c.single ? field_real(static_cast<float>(c.value), c.w, c.d) : field_double(c.value, c.w, c.d);
        EXPECT_EQ(got, c.text) << c.value << " w=" << c.w << " d=" << c.d << (c.single ? " single" : " double");
    }
}

TEST(Fields, NonFiniteValuesFillTheField) {
    EXPECT_EQ(field_real(std::numeric_limits<float>::infinity(), 6, 2), "******");
    EXPECT_EQ(field_double(std::nan(""), 4, 1), "****");
}

TEST(Fields, IntegersExactInAnyWidth) {
    // 16777217 is 2^24 + 1, the first positive integer a float cannot hold, so a detour through
    // float would print 16777216. The minus sign counts in the width: -999 fits 4, -1000 does not.
    struct {
        long long v;
        int w;
        const char* text;
    } cases[] = {
        {0, 4, "   0"},
        {-45, 4, " -45"},
        {12345, 4, "****"},
        {-999, 4, "-999"},
        {-1000, 4, "****"},
        {2147483647, 10, "2147483647"},
        {16777217, 9, " 16777217"},
    };
    for (const auto& c : cases) EXPECT_EQ(field_int(c.v, c.w), c.text) << c.v;
}

// Here 1234567 stays plain while 10000000, zero and values below 1 take an exponent. The form
// follows the value, not its rounded text: 0.99999994 would round to 1.000000 but still prints as
// 9.999999E-01. Exponents have two digits for a float, three for a double.
TEST(Fields, FreeFormNumberTexts) {
    EXPECT_EQ(free_real_text(1.5f), "1.500000");
    EXPECT_EQ(free_real_text(0.5f), "5.000000E-01");
    EXPECT_EQ(free_real_text(-0.5f), "-5.000000E-01");
    EXPECT_EQ(free_real_text(0.0f), "0.000000E+00");
    EXPECT_EQ(free_real_text(1234567.0f), "1234567.000000");
    EXPECT_EQ(free_real_text(10000000.0f), "1.000000E+07");
    EXPECT_EQ(free_real_text(0.99999999f), "1.000000");  // the float is 1.0
    EXPECT_EQ(free_real_text(0.99999994f), "9.999999E-01");
    EXPECT_EQ(free_real_text(9.9999996e-5f), "1.000000E-04");
    EXPECT_EQ(free_real_text(-99999.0f), "-99999.000000");
    EXPECT_EQ(free_double_text(1.5), "1.500000000000000");
    EXPECT_EQ(free_double_text(0.5), "5.000000000000000E-001");
    EXPECT_EQ(free_double_text(1e300), "1.000000000000000E+300");
}
