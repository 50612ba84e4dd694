// The build-time 65C02 translator: reads a ROM image and a machine
// description, writes the translated chunks and the dispatcher as C++.
//   talmere_generateur --machine NOM --image FICHIER --sortie DOSSIER [--racines FICHIER]
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "departs.h"
#include "emission.h"

using namespace traducteur;

namespace {

// Binary mode keeps the bytes of a ROM image unchanged on every platform. When the file does not
// open, contenu keeps its old value.
bool lire_fichier(const std::string& chemin, std::string& contenu) {
    std::ifstream f(chemin, std::ios::binary);
    if (!f) return false;
    contenu.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

bool ecrire_fichier(const std::string& chemin, const std::string& texte) {
    std::ofstream f(chemin, std::ios::binary | std::ios::trunc);
    f << texte;
    return static_cast<bool>(f);
}

// Exit code 2 marks a bad command line, as does an unknown machine in main; 1 marks a failure on a
// file or in the translation.
int usage() {
    std::fprintf(stderr, "usage : talmere_generateur --machine NOM --image FICHIER --sortie DOSSIER [--racines FICHIER]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string machine, image, sortie, fichier_racines;
    // Options go in pairs, name then value, so a name in last place ends in usage(). When an
    // option is repeated, the last value wins.
    for (int i = 1; i < argc; ++i) {
        const std::string o = argv[i];
        if (i + 1 >= argc) return usage();
        const std::string v = argv[++i];
        if (o == "--machine") machine = v;
        else if (o == "--image") image = v;
        else if (o == "--sortie") sortie = v;
        else if (o == "--racines") fichier_racines = v;
        else return usage();
    }
    // An empty value counts as a missing option; only --racines may be left out.
    if (machine.empty() || image.empty() || sortie.empty()) return usage();
    const Description* d = trouver_description(machine);
    if (!d) {
        std::fprintf(stderr, "talmere_generateur : machine inconnue %s\n", machine.c_str());
        return 2;
    }
    std::string octets;
    // A longer image is accepted and its tail ignored: for mm4 only the first 0x8000 bytes count.
    // This size check also keeps the iterator range of brut within octets.
    if (!lire_fichier(image, octets) || octets.size() < d->taille_image) {
        std::fprintf(stderr, "talmere_generateur : image illisible ou de moins de %u octets : %s\n", d->taille_image,
                     image.c_str());
        return 1;
    }
    std::vector<uint16_t> supplement;
    if (!fichier_racines.empty()) {
        std::string texte;
        if (!lire_fichier(fichier_racines, texte)) {
            std::fprintf(stderr, "talmere_generateur : racines illisibles : %s\n", fichier_racines.c_str());
            return 1;
        }
        supplement = lire_racines(texte);
    }
    // Each char becomes a uint8_t modulo 256, so a byte 0xFF held as -1 in a signed char comes out
    // as 255.
    const std::vector<uint8_t> brut(octets.begin(), octets.begin() + d->taille_image);
    const Espace e = charger_espace(*d, brut);
    const Choix choix = choisir_departs(*d, e, supplement);
    const std::vector<uint16_t>& departs = choix.departs;
    std::string nom_image = image;
    // Cuts at the last separator of either style: roms/a.bin gives a.bin, and a bare name stays
    // whole.
    const size_t barre = nom_image.find_last_of("/\\");
    if (barre != std::string::npos) nom_image = nom_image.substr(barre + 1);
    if (choix.troncons && !fichier_racines.empty())
        std::printf("%s : racines non utilisees, les departs sont les troncons connus : %s\n", nom_image.c_str(),
                    fichier_racines.c_str());
    Traduction t;
    try {
        t = traduire(*d, e, departs, nom_image);
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "talmere_generateur : %s\n", ex.what());
        return 1;
    }
    // The output folder must already exist, as ofstream creates none. The first failure stops the
    // run and leaves the files already written in place.
    for (const Fichier& fi : t.fichiers)
        if (!ecrire_fichier(sortie + "/" + fi.nom, fi.texte)) {
            std::fprintf(stderr, "talmere_generateur : ecriture impossible : %s/%s\n", sortie.c_str(), fi.nom.c_str());
            return 1;
        }
    // For parex this prints "9 troncons" when the known stretches are used, otherwise "fermeture"
    // followed by choix.ecart. A machine with no stretches, such as mm4, prints "fermeture" alone.
    std::string jeu = "fermeture";
    if (choix.troncons) jeu = std::to_string(d->troncons.size()) + " troncons";
    else if (!d->troncons.empty()) jeu += " ; troncons non suivis : " + choix.ecart;
    std::printf("%s : %zu departs (%s), empreinte %016llx\n", nom_image.c_str(), departs.size(), jeu.c_str(),
                static_cast<unsigned long long>(t.empreinte));
    // t.blocs runs parallel to departs: entry j is the chunk of start j.
    for (int k = 0; k < d->nb_blocs; ++k) {
        size_t n = 0;
        uint16_t premier = 0, dernier = 0;
        for (size_t j = 0; j < departs.size(); ++j)
            if (t.blocs[j] == k) {
                // n is still 0 only at the chunk's first start, so premier and dernier follow the
                // order of departs.
                if (!n) premier = departs[j];
                dernier = departs[j];
                ++n;
            }
        if (n) std::printf("  bloc %d : %zu departs, 0x%04X-0x%04X\n", k, n, premier, dernier);
        else std::printf("  bloc %d : vide\n", k);
    }
    return 0;
}
