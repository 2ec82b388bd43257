/*
 * Defines numbered frames from axis files or matrices, then checks how points, vectors and boxes
 * move between them and the calculation frame, number 3. A frame file or matrix set holds a matrix
 * followed by its inverse, and moving to or from CALCUL works only once frame 3 is defined. The
 * frame table is shared by the whole process, so the fixture clears it around each test. The later
 * tests cover the matrix functions and file type names on their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/config.h"
#include "support/diag.h"
#include "support/frames.h"
#include "support/process.h"
#include "support/tests/frames_fixture.h"

using namespace support;

namespace {

using support_test::FramesTest;
using support_test::kTranslate10;

}  // namespace

// On failure the point is copied through unchanged. A valid frame gives the identity back, while a
// frame number out of range leaves the caller's matrix alone; the 7 written beforehand tells the
// two apart.
TEST_F(FramesTest, TransformsFailUntilCalculIsDefined) {
    float in[3] = {5, 5, 5}, out[3];
    int status = 0;
    repp2c(1, in, out, status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(out[0], 5.0f);
    float m[16];
    m[0] = 7;
    EXPECT_EQ(frame_matrix(1, m), -1);
    EXPECT_EQ(m[0], 1.0f);  // identity given back
    m[0] = 7;
    EXPECT_EQ(frame_matrix(9, m), -1);
    EXPECT_EQ(m[0], 7.0f);  // untouched for a bad frame
}

TEST_F(FramesTest, CalculTranslationMovesCadPoints) {
    std::string path = write("calc.ref", kTranslate10);
    int k = 3, status = 99;
    // The blanks after the path must be trimmed, or the file would not be found.
    repdef(k, path + "     ", status);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(frame_flags(3) & FRAME_LOADED);
    // MACHINE was loaded on the way, as the identity named by its file.
    EXPECT_TRUE(frame_flags(2) & FRAME_LOADED);
    // No transfo.dat was written, yet the frame keeps the path it looked for in QRLZONE.
    EXPECT_EQ(frame_name(2), dir + "/transfo.dat");

    float in[3] = {5, 5, 5}, out[3];
    repp2c(1, in, out, status);
    EXPECT_EQ(status, 0);
    // The origin of CALCUL lies at x = 10 in CAD, so going to CALCUL applies the inverse: 5 - 10 =
    // -5.
    EXPECT_FLOAT_EQ(out[0], -5.0f);
    EXPECT_FLOAT_EQ(out[1], 5.0f);
    EXPECT_FLOAT_EQ(out[2], 5.0f);
    float back[3];
    repc2p(1, out, back, status);
    EXPECT_FLOAT_EQ(back[0], 5.0f);
    // Vectors ignore the translation.
    repv2c(1, in, out, status);
    EXPECT_FLOAT_EQ(out[0], 5.0f);

    // Undefined points: single form leaves x > 90000 only, the array form
    // x >= 90000.
    float p90[3] = {90000, 0, 0};
    // 90000 is not above the limit, so the single form moves it: 90000 - 10 = 89990. In the array
    // below the same value stays, and its neighbour goes from 1 to -9.
    repp2c(1, p90, out, status);
    EXPECT_FLOAT_EQ(out[0], 89990.0f);
    float arr[6] = {90000, 0, 0, 1, 0, 0}, arr_out[6];
    repnp2c(1, 2, arr, arr_out, status);
    EXPECT_EQ(status, 0);
    EXPECT_FLOAT_EQ(arr_out[0], 90000.0f);
    EXPECT_FLOAT_EQ(arr_out[3], -9.0f);
    // The array entries transform every point of a long array.
    std::vector<float> many(3 * 40000, 1.0f), many_out(many.size());
    repnp2c(1, 40000, many.data(), many_out.data(), status);
    EXPECT_EQ(status, 0);
    EXPECT_FLOAT_EQ(many_out[3 * 39999], -9.0f);
    // Input and output are the same array here, so each point must be read before it is
    // overwritten.
    repnc2p(1, 40000, many_out.data(), many_out.data(), status);
    EXPECT_FLOAT_EQ(many_out[3 * 39999], 1.0f);
    float p99[3] = {99999, 1, 1};
    repp2c(1, p99, out, status);
    EXPECT_FLOAT_EQ(out[0], 99999.0f);

    // The calculation frame itself combines to the identity.
    EXPECT_TRUE(frame_flags(3) & FRAME_COMBINED_IDENTITY);
}

// The scale is applied after the translation: (5 - 10) * 2 = -10, where scaling first would give 5
// * 2 - 10 = 0. Going back divides by the scale before adding the 10.
TEST_F(FramesTest, ScaledCalculMultipliesIntoCalcul) {
    std::string path = write("calc.ref", kTranslate10);
    int k = 3, status = 0;
    repdefe(k, 2.0f, path, status);
    ASSERT_EQ(status, 0);
    float in[3] = {5, 5, 5}, out[3];
    repp2c(1, in, out, status);
    EXPECT_FLOAT_EQ(out[0], -10.0f);
    EXPECT_FLOAT_EQ(out[1], 10.0f);
    repc2p(1, out, in, status);
    EXPECT_FLOAT_EQ(in[0], 5.0f);
    EXPECT_FLOAT_EQ(in[2], 5.0f);
}

// With k = 0 the first free user frame from 4 to 8 is taken and its number is returned in k, so k
// must be set to 0 again before each request. Frames 4 and 5 are taken by number, which leaves 6,
// 7 and 8; one more request returns 9 and -1.
TEST_F(FramesTest, RepdefFindsFirstFreeUserFrame) {
    std::string path = write("a.ref", kTranslate10);
    int k = 4, status = 0;
    repdef(k, path, status);
    k = 5;
    repdef(k, path, status);
    k = 0;
    repdef(k, path, status);
    EXPECT_EQ(k, 6);
    EXPECT_EQ(status, 0);
    k = 0;
    repdef(k, path, status);
    k = 0;
    repdef(k, path, status);
    EXPECT_EQ(k, 8);
    k = 0;
    repdef(k, path, status);
    EXPECT_EQ(k, 9);
    EXPECT_EQ(status, -1);
    // k = 1 does nothing at all.
    k = 1;
    // 42 is a marker: it must still be there afterwards, since the call does not even set the
    // status.
    status = 42;
    repdef(k, "nowhere", status);
    EXPECT_EQ(status, 42);
    // A name too long for the slot is refused.
    k = 4;
    repdef(k, std::string(128, 'a'), status);
    EXPECT_EQ(status, -42);
}

TEST_F(FramesTest, AxisFileForms) {
    struct Case {
        const char* text;
        int status;
        float m12;  // translation x of the matrix read
    };
    const Case cases[] = {
        {kTranslate10, 0, 10.0f},
        // Older form: 3 + 3 rows of three reals, translation 0.
        {"0\n0 1 0\n-1 0 0\n0 0 1\n0 -1 0\n1 0 0\n0 0 1\n", 0, 0.0f},
        // A line with two reals fails in both forms.
        {"0\n1 0 0\n0 1\n0 0 1\n1 0 0\n0 1 0\n0 0 1\n", -1, 0.0f},
    };
    for (const auto& c : cases) {
        // Clears what the previous case defined, so a failed read cannot pass for loaded, or be
        // judged by, an older frame 4.
        frames_reset_for_tests();
        std::string path = write("f.ref", c.text);
        EXPECT_EQ(frame_define(4, path), c.status) << c.text;
        if (c.status == 0) {
            float m[32];
            // Make frame 3 the identity so the combined matrix is frame 4's own.
            float id[32];
            matrix_identity(id);
            matrix_identity(id + 16);
            // Takes 32 floats, the matrix and then its inverse; the identity serves as both.
            frame_define_matrix(3, id);
            frame_matrix(4, m);
            EXPECT_FLOAT_EQ(m[12], c.m12);
        } else {
            EXPECT_FALSE(frame_flags(4) & FRAME_LOADED);
        }
    }
    // A missing file gives -1.
    EXPECT_EQ(frame_define(4, dir + "/missing.ref"), -1);
    // Frame 0 cannot be defined, not even with a name that is valid for another frame.
    EXPECT_EQ(frame_define(0, "CAD"), -1);
}

TEST_F(FramesTest, AxisAndViewFilesRoundTrip) {
    // A view is 38 floats: the matrix in 0 to 15, its inverse in 16 to 31 and six view values in
    // 32 to 37.
    float v[38];
    float m[16];
    matrix_identity(m);
    matrix_from_angles(m, 0.1, 0.2, 0.3);
    m[12] = 1.5f;
    m[13] = -2.25f;
    std::copy(m, m + 16, v);
    ASSERT_EQ(matrix_inverse(m, v + 16), 0);
    for (int i = 0; i < 6; ++i) v[32 + i] = static_cast<float>(i * 10);
    std::string path = dir + "/v.trn";
    ASSERT_EQ(write_view_file(path, v), 0);
    float back[38];
    ASSERT_EQ(read_view_file(path, back), 0);
    for (int i = 0; i < 38; ++i) EXPECT_NEAR(back[i], v[i], 1e-6) << i;
    std::ifstream f(path);
    std::string first;
    std::getline(f, first);
    EXPECT_EQ(first, "  1");
    // The file functions tell failures apart: -21 for a missing file, -25 for one that ends too
    // soon, -26 for one that cannot be written.
    EXPECT_EQ(read_axis_file(dir + "/none.ref", back), -21);
    std::string bad = write("bad.ref", "0\n1 2 3\n");
    EXPECT_EQ(read_axis_file(bad, back), -25);
    EXPECT_EQ(write_axis_file(dir + "/no/such/dir.ref", v), -26);
}

TEST_F(FramesTest, MatrixProductOrderAndInverse) {
    float t[16], r[16], c[16];
    matrix_identity(t);
    t[12] = 10;  // translate x by 10
    matrix_identity(r);
    matrix_from_angles(r, 0, 0, M_PI / 2);  // rotate about z by 90 degrees
    // The first factor acts first. The origin goes to (10, 0, 0) and the rotation takes it to (0,
    // 10, 0); with the factors swapped it would end at (10, 0, 0).
    matrix_product(t, r, c);                // translate, then rotate
    float p[3] = {0, 0, 0};
    transform_point(p, c, p);
    EXPECT_NEAR(p[0], 0.0f, 1e-5);
    EXPECT_NEAR(p[1], 10.0f, 1e-5);
    // In place.
    matrix_product(t, r, t);
    EXPECT_EQ(matrix_equal(t, c), 1);

    float inv[16], id[16], prod[16];
    ASSERT_EQ(matrix_inverse(c, inv), 0);
    matrix_product(c, inv, prod);
    matrix_identity(id);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(prod[i], id[i], 1e-5);

    // The 3 by 3 part is all zeros and has no inverse. The call must fail before it writes
    // anything, which the 42 in inv shows.
    float singular[16] = {};
    singular[15] = 1;
    inv[0] = 42;
    EXPECT_EQ(matrix_inverse(singular, inv), -1);
    EXPECT_EQ(inv[0], 42.0f);
}

TEST_F(FramesTest, AnglesRoundTrip) {
    struct Case {
        double a, b, c;
    };
    // The middle angles stay within a quarter turn, because beyond it the same rotation has a
    // second set of angles and the round trip could return that one. The outer angles reach past a
    // quarter turn both ways, so a wrong quadrant would show.
    const Case cases[] = {{0.3, -0.5, 1.1}, {1.2, 0.4, -2.0}, {-2.8, 0.1, 3.0}};
    for (const auto& k : cases) {
        float m[16];
        matrix_identity(m);
        matrix_from_angles(m, k.a, k.b, k.c);
        double a, b, c;
        matrix_angles(m, a, b, c, 1);
        EXPECT_NEAR(a, k.a, 1e-5);
        EXPECT_NEAR(b, k.b, 1e-5);
        EXPECT_NEAR(c, k.c, 1e-5);
    }
    // Flag 0: M = Rx(a) Ry(b) Rz(c), i.e. rotate about z first.
    float m[16];
    // Each call adds its rotation after those already in m, so three calls build the z, y, x order
    // that flag 0 takes apart.
    matrix_identity(m);
    matrix_from_angles(m, 0, 0, 0.7);
    matrix_from_angles(m, 0, -0.2, 0);
    matrix_from_angles(m, 0.4, 0, 0);
    double a, b, c;
    matrix_angles(m, a, b, c, 0);
    EXPECT_NEAR(a, 0.4, 1e-5);
    EXPECT_NEAR(b, -0.2, 1e-5);
    EXPECT_NEAR(c, 0.7, 1e-5);
}

// Boxes are stored as min and max for x, then y, then z. The quarter turn sends (x, y) to (-y, x),
// so y from 0 to 1 becomes x from -1 to 0: the ends swap and must be put in order again.
TEST_F(FramesTest, TransformBoxAndEquality) {
    float m[16];
    matrix_identity(m);
    matrix_from_angles(m, 0, 0, M_PI / 2);
    float box[6] = {0, 2, 0, 1, 0, 3}, out[6];
    transform_box(box, m, out);
    EXPECT_NEAR(out[0], -1, 1e-5);
    EXPECT_NEAR(out[1], 0, 1e-5);
    EXPECT_NEAR(out[2], 0, 1e-5);
    EXPECT_NEAR(out[3], 2, 1e-5);
    EXPECT_NEAR(out[4], 0, 1e-5);
    EXPECT_NEAR(out[5], 3, 1e-5);
    EXPECT_EQ(nearly_equal(1.0, 1.0 + 1e-7), 1);
    EXPECT_EQ(nearly_equal(1.0, 1.0 + 1e-5), 0);
    // Values on either side of zero count as equal when their difference is tiny; a purely
    // relative test would reject this pair.
    EXPECT_EQ(nearly_equal(1e-7, -1e-7), 1);
    EXPECT_EQ(matrix_equal(m, nullptr), 0);
}

TEST_F(FramesTest, FileTypeNames) {
    char out[128];
    EXPECT_EQ(file_type_name(out, 1012, "outil7", sizeof out), 0);
    EXPECT_EQ(std::string(out), dir + "/outil7.par");
    // This type has a fixed file name, so the stem passed in is not used.
    EXPECT_EQ(file_type_name(out, 1020, "ignored", sizeof out), 0);
    EXPECT_EQ(std::string(out), dir + "/basepart.bas");
    // An unknown type is not an error: both its pattern and its extension are "*".
    EXPECT_EQ(file_type_pattern(4711), "*");
    EXPECT_EQ(file_type_extension(1016), "mul");
    EXPECT_EQ(file_type_extension(4711), "*");
    char small[10];
    // The full path does not fit in ten characters; the status is the same -42 that repdef gives
    // for a name too long.
    EXPECT_EQ(file_type_name(small, 1012, "x", sizeof small), -42);
}
