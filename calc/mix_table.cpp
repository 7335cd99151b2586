#include "mix_table.h"

namespace calc {

namespace {

constexpr double bag_kg = 50.0;
constexpr double box_base_dm2 = 15.75;
constexpr double cm_per_dm = 10.0;

// Each step is worked in double and stored as the nearest float, so every
// later step reads the stored value, never a wider intermediate.
float stored(double exact) {
    return static_cast<float>(exact);
}

float box_volume(float height_cm) {
    return stored(static_cast<double>(height_cm) * box_base_dm2 / cm_per_dm);
}

}  // namespace

//                                   Npare1 hpare  Nbrt1 hbrt   Caguaps Ccim1 Care1 Cbrt1 Cagua1
const std::array<MixRow, 5> mix_table = {{
    {3, 23.9f, 2, 28.0f, 39.5f, 246, 435, 435, 195},  // 1:2.5:5  fck  9 MPa
    {2, 28.7f, 1, 33.6f, 30.5f, 344, 486, 364, 210},  // 1:2:3    fck 15 MPa
    {2, 28.7f, 1, 28.1f, 27.5f, 374, 528, 330, 206},  // 1:2:2.5  fck 18 MPa
    {2, 21.5f, 1, 33.6f, 24.5f, 387, 409, 409, 189},  // 1:1.5:3  fck 21 MPa
    {1, 28.7f, 1, 22.4f, 22.0f, 514, 363, 363, 226},  // 1:1:2    fck 24 MPa
}};

std::optional<MixRow> find_mix_row(float Ntraco) {
    for (std::size_t i = 0; i < mix_table.size(); ++i) {
        if (Ntraco == static_cast<float>(i + 1)) return mix_table[i];
    }
    return std::nullopt;
}

MixResults compute_quantities(const MixRow& row, float Vc) {
    const double v = Vc;
    MixResults r;
    r.Ccim = stored(row.Ccim1 * v);
    r.Care = stored(row.Care1 * v);
    r.Cbrt = stored(row.Cbrt1 * v);
    r.Cagua = stored(row.Cagua1 * v);
    r.Nscim = stored(r.Ccim / bag_kg);
    r.Vpare = box_volume(row.hpare);
    r.Npare = stored(static_cast<double>(r.Care) / r.Vpare);
    r.Vpbrt = box_volume(row.hbrt);
    r.Nbrt = stored(static_cast<double>(r.Cbrt) / r.Vpbrt);
    return r;
}

bool calculate_mix(Calculation& calculation, float Ntraco, float Vc) {
    const std::optional<MixRow> row = find_mix_row(Ntraco);
    if (!row) return false;
    calculation.row = *row;
    calculation.results = compute_quantities(*row, Vc);
    return true;
}

}  // namespace calc
