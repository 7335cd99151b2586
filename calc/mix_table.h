// The five nominal mixes and the quantities of one calculation, in 32-bit floats.
#pragma once

#include <array>
#include <optional>

namespace calc {

// The coefficients of one mix. Gravel figures are for each of the two equal
// grades (brita 1 = brita 2).
struct MixRow {
    float Npare1 = 0;   // sand boxes per cement bag
    float hpare = 0;    // sand box height, cm
    float Nbrt1 = 0;    // gravel boxes per cement bag
    float hbrt = 0;     // gravel box height, cm
    float Caguaps = 0;  // water per bag, litres
    float Ccim1 = 0;    // cement per m^3, kg
    float Care1 = 0;    // dry sand per m^3, litres
    float Cbrt1 = 0;    // gravel per m^3, litres
    float Cagua1 = 0;   // water per m^3, litres
};

struct MixResults {
    float Ccim = 0;   // cement, kg
    float Care = 0;   // dry sand, litres
    float Cbrt = 0;   // gravel, litres
    float Cagua = 0;  // water, litres
    float Nscim = 0;  // 50 kg bags
    float Vpare = 0;  // volume of one sand box, litres
    float Npare = 0;  // sand boxes
    float Vpbrt = 0;  // volume of one gravel box, litres
    float Nbrt = 0;   // gravel boxes
};

// The row and results of the last calculation.
struct Calculation {
    MixRow row;
    MixResults results;
};

extern const std::array<MixRow, 5> mix_table;

// The row whose mix number equals Ntraco exactly, or none.
std::optional<MixRow> find_mix_row(float Ntraco);
MixResults compute_quantities(const MixRow& row, float Vc);
// Returns false, and leaves `calculation` alone, when Ntraco names no mix.
bool calculate_mix(Calculation& calculation, float Ntraco, float Vc);

}  // namespace calc
