// The point, vector and list forms of the frame transforms, the inverse
// matrix, and the axis and view files named by a stem.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/frames.h"
#include "support/status.h"
#include "support/tests/frames_fixture.h"

using namespace support;
using support_test::FramesTest;
using support_test::kTranslate10;

namespace {

// Matrix then inverse of a rotation about z by angle c and a translation.
void frame_pair(float* mi, double c, float tx, float ty, float tz) {
    matrix_identity(mi);
    matrix_from_angles(mi, 0, 0, c);
    mi[12] = tx;
    mi[13] = ty;
    mi[14] = tz;
    ASSERT_EQ(matrix_inverse(mi, mi + 16), 0);
}

// CALCUL and frame 4 are two different placements, so no combined matrix is
// the identity and a translation would show in a vector.
class FrameFormsTest : public FramesTest {
protected:
    void SetUp() override {
        FramesTest::SetUp();
        float calc[32], user[32];
        frame_pair(calc, M_PI / 2, 10, 0, 0);
        frame_pair(user, 0.3, 1, 2, 3);
        ASSERT_EQ(frame_define_matrix(3, calc), 0);
        ASSERT_EQ(frame_define_matrix(4, user), 0);
        ASSERT_EQ(frame_matrix(4, to_), 0);
        ASSERT_EQ(frame_inverse(4, from_), 0);
    }
    void expect_near3(const float* a, const float* b, const char* what) {
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 1e-4) << what << " [" << i << "]";
    }
    float to_[16], from_[16];
};

TEST_F(FrameFormsTest, InverseUndoesTheMatrix) {
    float prod[16], id[16];
    matrix_product(to_, from_, prod);
    matrix_identity(id);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(prod[i], id[i], 1e-5) << i;
    float m[16], inv[16];
    int status = 9;
    repmat(4, m, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(matrix_equal(m, to_), 1);
    repinv(4, inv, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(matrix_equal(inv, from_), 1);
    EXPECT_EQ(frame_flags(4) & FRAME_COMBINED_IDENTITY, 0);
}

// Every single-point and single-vector form against the combined matrices.
TEST_F(FrameFormsTest, SingleForms) {
    const float p[3] = {3, -4, 5};
    float want[3];
    struct Case {
        const char* name;
        void (*rep)(int, const float*, float*, int&);
        int (*frame)(int, float*);
        const float* m;
        bool vector;
    };
    const Case cases[] = {
        {"p2c", repp2c, frame_point_to_calcul, to_, false},
        {"c2p", repc2p, frame_point_from_calcul, from_, false},
        {"v2c", repv2c, frame_vector_to_calcul, to_, true},
        {"c2v", repc2v, frame_vector_from_calcul, from_, true},
    };
    for (const Case& c : cases) {
        if (c.vector)
            transform_vector(p, c.m, want);
        else
            transform_point(p, c.m, want);
        float out[3];
        int status = 9;
        c.rep(4, p, out, status);
        EXPECT_EQ(status, 0) << c.name;
        expect_near3(out, want, c.name);
        float q[3] = {p[0], p[1], p[2]};
        EXPECT_EQ(c.frame(4, q), 0) << c.name;
        expect_near3(q, want, c.name);
    }
    // To CALCUL and back.
    float out[3], back[3];
    int status;
    repp2c(4, p, out, status);
    repc2p(4, out, back, status);
    expect_near3(back, p, "point round trip");
    repv2c(4, p, out, status);
    repc2v(4, out, back, status);
    expect_near3(back, p, "vector round trip");
}

// The list forms, with the marker rule they keep: a point or vector whose
// x is 90000 or more stays as it is in a list, while the single forms move
// x = 90000 and keep only x > 90000.
TEST_F(FrameFormsTest, ListFormsAndMarkers) {
    const std::vector<float> in = {3, -4, 5, 90000, 1, 1, -1, 0, 2, 95000, 0, 0};
    struct Case {
        const char* name;
        void (*rep)(int, int, const float*, float*, int&);
        int (*frame)(int, std::int16_t, float*);
        const float* m;
        bool vector;
    };
    const Case cases[] = {
        {"np2c", repnp2c, frame_points_to_calcul, to_, false},
        {"nc2p", repnc2p, frame_points_from_calcul, from_, false},
        {"nv2c", repnv2c, frame_vectors_to_calcul, to_, true},
        {"nc2v", repnc2v, frame_vectors_from_calcul, from_, true},
    };
    for (const Case& c : cases) {
        std::vector<float> out(in.size()), q = in;
        int status = 9;
        c.rep(4, 4, in.data(), out.data(), status);
        EXPECT_EQ(status, 0) << c.name;
        EXPECT_EQ(c.frame(4, 4, q.data()), 0) << c.name;
        for (int k = 0; k < 4; ++k) {
            const float* p = in.data() + 3 * k;
            float want[3] = {p[0], p[1], p[2]};
            if (p[0] < 90000.0f) {
                if (c.vector)
                    transform_vector(p, c.m, want);
                else
                    transform_point(p, c.m, want);
            }
            expect_near3(out.data() + 3 * k, want, c.name);
            expect_near3(q.data() + 3 * k, want, c.name);
        }
    }
    // The single forms move x = 90000 itself.
    float m90[3] = {90000, 1, 1}, out[3];
    int status;
    repv2c(4, m90, out, status);
    EXPECT_NE(out[0], 90000.0f);
    float m95[3] = {95000, 0, 0};
    repc2v(4, m95, out, status);
    EXPECT_EQ(out[0], 95000.0f);
}

// A frame that cannot be used: every form reports -1 and moves nothing.
TEST_F(FrameFormsTest, UnusableFramesMoveNothing) {
    const float p[3] = {3, -4, 5};
    for (int k : {0, 5, 9}) {
        SCOPED_TRACE(k);
        float out[3] = {7, 7, 7};
        int status = 0;
        float m[16];
        m[0] = 42;
        repinv(k, m, status);
        EXPECT_EQ(status, -1);
        // An undefined frame gives the identity back, a bad number nothing.
        EXPECT_EQ(m[0], k == 5 ? 1.0f : 42.0f);
        repc2v(k, p, out, status);
        EXPECT_EQ(status, -1);
        float q[6] = {3, -4, 5, 1, 1, 1};
        repnv2c(k, 2, q, q, status);
        EXPECT_EQ(status, -1);
        EXPECT_EQ(q[0], 3.0f);
        EXPECT_EQ(frame_vectors_from_calcul(k, 2, q), -1);
        EXPECT_EQ(frame_points_from_calcul(k, 2, q), -1);
        EXPECT_EQ(q[3], 1.0f);
    }
}

// Axis and view files named by a stem through the data-file types: the
// axis file in $QRLDATA, the view file in $QRLZONE/$QRLDATA.
TEST_F(FramesTest, AxisAndViewByStem) {
    float mi[32], v[38], back[38];
    frame_pair(mi, 0.7, 4, 5, 6);
    std::copy(mi, mi + 32, v);
    for (int i = 0; i < 6; ++i) v[32 + i] = 0.5f * static_cast<float>(i);

    env["QRLDATA"] = dir;
    ASSERT_EQ(write_axis("part", mi), 0);
    EXPECT_TRUE(std::ifstream(dir + "/part.ref").good());
    ASSERT_EQ(read_axis("part", back), 0);
    for (int i = 0; i < 32; ++i) EXPECT_NEAR(back[i], mi[i], 1e-5) << i;
    EXPECT_EQ(read_axis("none", back), ERR_NOFILE);

    env["QRLDATA"] = "views";
    ASSERT_EQ(::mkdir((dir + "/views").c_str(), 0755), 0);
    ASSERT_EQ(write_view("top", v), 0);
    EXPECT_TRUE(std::ifstream(dir + "/views/top.trn").good());
    ASSERT_EQ(read_view("top", back), 0);
    for (int i = 0; i < 38; ++i) EXPECT_NEAR(back[i], v[i], 1e-5) << i;
    EXPECT_EQ(read_view("none", back), ERR_NOFILE);
    EXPECT_EQ(write_view("nodir/top", v), ERR_WRITE);

    // A stem too long for the name is refused, nothing written.
    const std::string long_stem(300, 's');
    EXPECT_EQ(write_axis(long_stem, mi), ERR_TOOLONG);
    EXPECT_EQ(read_view(long_stem, back), ERR_TOOLONG);
}

TEST(Matrices, PointAndBoxHelpers) {
    float p[3] = {1, 2, 3};
    const float q[3] = {0.5f, -2, 10};
    point_add(p, q);
    EXPECT_EQ(p[0], 1.5f);
    EXPECT_EQ(p[1], 0.0f);
    EXPECT_EQ(p[2], 13.0f);
    point_sub(p, q);
    EXPECT_EQ(p[0], 1.0f);
    EXPECT_EQ(p[2], 3.0f);
    const float a[4] = {1, 2, 3, 4}, b[4] = {1, 2, 3, 4.0000001f}, c[4] = {1, 2, 3, 4.01f};
    EXPECT_EQ(points_equal(a, b), 1);
    EXPECT_EQ(points_equal(a, c), 0);
    const float box1[6] = {0, 1, 0, 1, 0, 1}, box2[6] = {0, 1, 0, 1, 0, 1.5f};
    EXPECT_EQ(boxes_equal(box1, box1), 1);
    EXPECT_EQ(boxes_equal(box1, box2), 0);
}

// Frames defined by name: CAD (or CAO) the identity; MACHINE from the zone's
// transfo.dat when there is one, else the identity.
TEST_F(FramesTest, NamedFrames) {
    for (const char* name : {"CAD", "CAO"}) {
        EXPECT_EQ(frame_define(5, name), 0) << name;
        EXPECT_EQ(frame_name(5), name);
        EXPECT_EQ(frame_flags(5) & (FRAME_LOADED | FRAME_IDENTITY), FRAME_LOADED | FRAME_IDENTITY);
    }
    EXPECT_EQ(frame_define(2, "MACHINE"), 0);
    EXPECT_EQ(frame_name(2), "MACHINE");
    EXPECT_TRUE(frame_flags(2) & FRAME_IDENTITY);
    write("transfo.dat", kTranslate10);
    EXPECT_EQ(frame_define(2, "MACHINE"), 0);
    EXPECT_EQ(frame_name(2), "MACHINE");
    EXPECT_FALSE(frame_flags(2) & FRAME_IDENTITY);
    // A transfo.dat that does not read fails the definition.
    write("transfo.dat", "0\n1 2\n");
    EXPECT_EQ(frame_define(2, "MACHINE"), -1);
}

}  // namespace
