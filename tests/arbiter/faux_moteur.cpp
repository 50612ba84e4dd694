// A tiny UCI engine for the bridge's failure paths, on POSIX and Windows.
//   FAUX_JOURNAL  file that receives every line read
//   FAUX_REPONSE  lines ('|' between them) answered to a timed "go"; empty: no answer
//   FAUX_VERIF    the same for the "go depth" check
//   FAUX_STOP     the same for "stop" (nothing by default)
//   FAUX_UCI=0    never says "uciok"
//   FAUX_CRLF=1   ends its lines with CR LF, like a Windows engine
//   FAUX_MORT_RESEAU=1  dies at "isready" once it was given a network file
//   FAUX_ERREUR   a text written to its error output before every answer
//   FAUX_QUITTE=1 ends at once, before reading anything
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

const char* env(const char* nom) { return std::getenv(nom); }

void noter(const std::string& ligne)
{
    const char* j = env("FAUX_JOURNAL");
    if (!j || !*j) return;
    if (FILE* f = std::fopen(j, "a")) {
        std::fprintf(f, "%s\n", ligne.c_str());
        std::fclose(f);
    }
}

void dire(const std::string& lignes)
{
    const char* e = env("FAUX_ERREUR");
    if (e && *e) {
        std::fprintf(stderr, "%s\n", e);
        std::fflush(stderr);
    }
    const char* crlf = env("FAUX_CRLF");
    const char* fin = crlf && std::strcmp(crlf, "1") == 0 ? "\r\n" : "\n";
    size_t debut = 0;
    while (debut <= lignes.size()) {
        size_t barre = lignes.find('|', debut);
        if (barre == std::string::npos) barre = lignes.size();
        std::string l = lignes.substr(debut, barre - debut);
        if (!l.empty() || barre < lignes.size()) std::printf("%s%s", l.c_str(), fin);
        debut = barre + 1;
    }
    std::fflush(stdout);
}

// The variable's text when it is set (even empty), else the default.
std::string ou(const char* nom, const char* defaut)
{
    const char* v = env(nom);
    return v ? v : defaut;
}

bool commence(const std::string& t, const char* p) { return t.compare(0, std::strlen(p), p) == 0; }

}  // namespace

int main()
{
    if (ou("FAUX_QUITTE", "") == "1") return 0;
    std::error_code ec;
    noter("# dossier " + std::filesystem::current_path(ec).string());
    const std::string defaut = "info depth 1 score cp 5 pv e2e4|bestmove e2e4";
    bool reseau = false;
    char tampon[65536];
    while (std::fgets(tampon, sizeof tampon, stdin)) {
        std::string ligne = tampon;
        while (!ligne.empty() && (ligne.back() == '\n' || ligne.back() == '\r')) ligne.pop_back();
        noter(ligne);
        if (ligne == "uci") {
            dire("id name Faux|option name Threads type spin default 1 min 1 max 512|option name Hash type spin "
                 "default 16 min 1 max 4096|option name EvalFile type string default a.nnue|option name "
                 "EvalFileSmall type string default b.nnue");
            if (ou("FAUX_UCI", "1") != "0") dire("uciok");
        } else if (commence(ligne, "setoption name EvalFile value")) {
            reseau = true;
        } else if (ligne == "isready") {
            if (reseau && ou("FAUX_MORT_RESEAU", "") == "1") {
                dire("info string ERROR: The network file was not loaded successfully.|info string ERROR: The engine "
                     "will be terminated now.");
                return 1;
            }
            dire("readyok");
        } else if (commence(ligne, "go depth")) {
            dire(ou("FAUX_VERIF", defaut.c_str()));
        } else if (commence(ligne, "go")) {
            dire(ou("FAUX_REPONSE", defaut.c_str()));
        } else if (ligne == "stop") {
            dire(ou("FAUX_STOP", ""));
        } else if (ligne == "quit") {
            return 0;
        }
    }
    return 0;
}
