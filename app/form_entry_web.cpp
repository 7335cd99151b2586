// The page's form asks for one calculation here. The page may call this while
// the console dialogue is paused in its wait for a key: nothing below waits
// (no call reaches a wait that hands control back to the browser), and the
// text services are the form's own, so the paused dialogue's are untouched.
#include <emscripten.h>

#include <algorithm>
#include <cstring>

#include "form_calculation.h"

namespace {

// The values of the data lines and of the 18 report lines, in their order.
void copy_values(const calc::FormCalculation& form, float* values) {
    const calc::MixRow& row = form.calculation.row;
    const calc::MixResults& r = form.calculation.results;
    const float all[] = {form.Ntraco, form.Vc,     row.Npare1, row.hpare, row.Nbrt1,
                         row.hbrt,    row.Caguaps, row.Ccim1,  row.Care1, row.Cbrt1,
                         row.Cagua1,  r.Ccim,      r.Care,     r.Cbrt,    r.Cagua,
                         r.Nscim,     r.Vpare,     r.Npare,    r.Vpbrt,   r.Nbrt};
    std::copy(std::begin(all), std::end(all), values);
}

}  // namespace

// `mix` and `volume` are the answers as the questions would take them. Fills
// `lines` (a zero byte after them, cut to `capacity`) with the memo's data
// lines and the report, and `values` with 20 floats. Returns 0 when the block
// was appended to the memo in the working folder, 1 when the memo could not
// be written, 2 when the mix answer names no mix (nothing is appended).
extern "C" EMSCRIPTEN_KEEPALIVE int qlx_form_calculate(const char* mix, const char* volume,
                                                       char* lines, int capacity, float* values) {
    textio::PlatformFileSystem file_system;
    const calc::FormCalculation form = calc::calculate_for_form(file_system, mix, volume);
    copy_values(form, values);
    if (capacity > 0) {
        const std::size_t n = std::min(form.lines.size(), static_cast<std::size_t>(capacity - 1));
        std::memcpy(lines, form.lines.data(), n);
        lines[n] = '\0';
    }
    if (!form.mix_known) return 2;
    return form.memo_written ? 0 : 1;
}
