// Axis codes, rotation matrices and the matrix file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "curvelib/axismat.h"
#include "support/ident.h"
#include "testing/tempdir.h"

using namespace curvelib;

namespace {

// convrt rewrites the code in place, so each case lists the text expected afterwards as well as
// the angles. A letter with no sign counts as plus, and the sign may stand on either side of the
// letter.
TEST(Convrt, AxisCodes) {
    struct Case {
        const char* code;
        const char* after;
        float a, b;
    };
    const Case cases[] = {
        {"x-  ", "X-  ", 0, 90},  {"Z+  ", "Z+  ", 0, 0},   {"+z  ", "+Z  ", 0, 0},  {"Z   ", "Z   ", 0, 0},
        {"-Z  ", "-Z  ", 180, 0}, {"y+  ", "Y+  ", 90, 0},  {"Y   ", "Y   ", 90, 0}, {"-y  ", "-Y  ", -90, 0},
        {"X   ", "X   ", 0, -90}, {"+X  ", "+X  ", 0, -90},
    };
    for (const auto& c : cases) {
        std::string code = c.code;
        // Starting from 1 shows that convrt writes the angles itself, zeros included.
        float a = 1, b = 1, cc = 1;
        convrt(code.data(), code.size(), a, b, cc);
        EXPECT_EQ(code, c.after);
        EXPECT_EQ(a, c.a) << c.code;
        EXPECT_EQ(b, c.b) << c.code;
        EXPECT_EQ(cc, 0) << c.code;
    }
}

TEST(Convrt, UnknownCodeWritesAConsoleLine) {
    std::string code = "ab  ";
    float a = 1, b = 1, c = 1;
    // The axis-matrix module keeps its identification to itself.
    support::ident_set("main");
    testing::internal::CaptureStdout();
    convrt(code.data(), code.size(), a, b, c);
    const std::string out = testing::internal::GetCapturedStdout();
    // The message quotes the code already upper-cased and without its trailing blanks.
    EXPECT_EQ(out, " convrt: str pas connue \"AB\"\n");
    EXPECT_EQ(a + b + c, 0);
    EXPECT_EQ(support::ident_trimmed(), "main");
}

TEST(Matrices, QuarterTurnAboutZIsExact) {
    Mat3 M;
    // The float nearest to pi/2 has a cosine of about -4e-8, so the exact zeros expected below
    // would fail on a plain cosine stored unrounded.
    matrot(0, 0, 3.14159265f / 2, M);
    EXPECT_EQ(M[0][1], 1.0f);
    EXPECT_EQ(M[1][0], -1.0f);
    EXPECT_EQ(M[0][0], 0.0f);
    EXPECT_EQ(M[1][1], 0.0f);
    EXPECT_EQ(M[2][2], 1.0f);
}

TEST(Matrices, InverseUndoesForward) {
    const float angles[][3] = {{0.3f, -1.1f, 2.0f}, {3.14159265f, 0, 0}, {0, 0.5f, 0}, {-0.7f, 0.2f, -2.9f}};
    for (const auto& g : angles) {
        Mat3 F, G;
        matrot(g[0], g[1], g[2], F);
        // matinv takes the angles by reference and negates them, so it gets copies and the table
        // row keeps the originals for comparison.
        float a = g[0], b = g[1], c = g[2];
        matinv(a, b, c, G);
        EXPECT_EQ(a, -g[0]);
        EXPECT_EQ(c, -g[2]);
        // prodmat leaves the product in its first argument, so F is overwritten and should now be
        // the identity.
        prodmat(F, G);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(F[r][k], r == k ? 1.0f : 0.0f, 1e-5f);
    }
}

class DefmatTest : public testing::Test {
protected:
    std::string read(const std::string& path) {
        // Binary mode keeps the carriage returns, which the tests compare.
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    qrltesting::TempDir tmp_{"axismat"};
    // Initialised from tmp_, so it must stay declared after it.
    std::string dir_ = tmp_.path();
};

TEST_F(DefmatTest, BlankCodeAndZeroAnglesWriteZero) {
    std::string code = "    ";
    const std::string path = dir_ + "/mat.txt";
    EXPECT_EQ(defmat(code.data(), code.size(), 0, 0, 0, path), 0);
    EXPECT_EQ(read(path), "           0\r\n");
}

TEST_F(DefmatTest, CodeGivesBothMatrices) {
    std::string code = "z-  ";
    const std::string path = dir_ + "/mat.txt";
    EXPECT_EQ(defmat(code.data(), code.size(), 5, 5, 5, path), 0);
    const std::string text = read(path);
    // Rotation of 180 degrees about X: diag(1, -1, -1) both ways.
    EXPECT_EQ(text.substr(0, 14), "           1\r\n");
    // One flag line plus two matrices of three rows each gives seven lines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7);
    EXPECT_NE(text.find("-1.000000"), std::string::npos);
    EXPECT_EQ(code, "Z-  ");
}

}  // namespace
