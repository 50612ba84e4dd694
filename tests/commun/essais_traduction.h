// What the translation tests of the three machines record and measure the
// same way: the ordered I/O calls of a run, and the shares of a run that
// ran natively.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace essais {

// One I/O call (ecriture 1 for a write), in a run's order.
struct AccesEs {
    uint16_t adresse;
    uint8_t valeur;
    int ecriture;
    bool operator==(const AccesEs&) const = default;
};

// The first difference of two runs' I/O calls, empty when none.
inline std::string difference_es(const std::vector<AccesEs>& a, const std::vector<AccesEs>& b) {
    size_t k = 0;
    while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
    if (k == a.size() && k == b.size()) return "";
    auto decrire = [](const std::vector<AccesEs>& v, size_t i) {
        if (i >= v.size()) return std::string("none");
        char u[40];
        std::snprintf(u, sizeof u, "%s %04X=%02X", v[i].ecriture ? "write" : "read", v[i].adresse, v[i].valeur);
        return std::string(u);
    };
    char t[120];
    std::snprintf(t, sizeof t, "I/O call %zu of %zu/%zu: %s / %s", k, a.size(), b.size(), decrire(a, k).c_str(),
                  decrire(b, k).c_str());
    return t;
}

// Of a run's instructions, the share that ran natively; of the translated
// starts, the share the run reached (vus: 1 at each address it ran). Printed
// after titre.
struct Parts {
    double natives = 0, couverts = 0;
    uint64_t departs = 0;
};
template <class Traduite>
Parts parts_du_run(const char* titre, uint64_t instructions, uint64_t interpretees, const uint8_t* vus,
                   Traduite traduite) {
    Parts p;
    uint64_t courus = 0;
    for (uint32_t a = 0; a < 0x10000; ++a)
        if (traduite(static_cast<uint16_t>(a))) {
            ++p.departs;
            courus += vus[a];
        }
    if (instructions == 0 || p.departs == 0) return p;
    p.natives = 1.0 - static_cast<double>(interpretees) / static_cast<double>(instructions);
    p.couverts = static_cast<double>(courus) / static_cast<double>(p.departs);
    std::printf("%sinstructions %llu, natives %.1f %%, departs courus %llu sur %llu (%.1f %%)\n", titre,
                static_cast<unsigned long long>(instructions), 100 * p.natives, static_cast<unsigned long long>(courus),
                static_cast<unsigned long long>(p.departs), 100 * p.couverts);
    return p;
}

}  // namespace essais
