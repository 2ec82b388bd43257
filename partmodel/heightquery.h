// Height query of the linking programs: a vertical section (two XY points)
// in, the profile of the tool's reference height along it out. The real
// query stands the tool on the part through projsec; a query over an
// analytic height function lets link geometry be tested without a part.
#pragma once

#include <functional>
#include <vector>

namespace partmodel {

class HeightQuery {
public:
    virtual ~HeightQuery() = default;
    // The profile from (x1, y1) to (x2, y2) as a point array (x, y, z per
    // point, 3n floats, pts resized to hold them); returns n. z is 99999
    // where there is no height. lmax: run length of the final thinning.
    virtual int section(float x1, float y1, float x2, float y2, float lmax, std::vector<float>& pts) = 0;
};

// The query through projsec (projinit must have run).
class ProjsecQuery final : public HeightQuery {
public:
    int section(float x1, float y1, float x2, float y2, float lmax, std::vector<float>& pts) override;
};

// A query over a height function z(x, y), sampled every step along the
// section, both ends included (one point when the ends are closer than
// 0.01, as projsec gives).
class FunctionQuery final : public HeightQuery {
public:
    explicit FunctionQuery(std::function<float(float, float)> height, float step = 0.05f)
        : height_(std::move(height)), step_(step > 0.0f ? step : 0.05f) {}
    int section(float x1, float y1, float x2, float y2, float lmax, std::vector<float>& pts) override;

private:
    std::function<float(float, float)> height_;
    float step_;
};

}  // namespace partmodel
