// The arbiter bridge: a Stockfish engine, run as a child process and spoken
// to in UCI, decides between the machines' proposals.
//
// Only checked text reaches the engine: every line is built here from FEN
// fields, move texts and option values whose characters were tested, and a
// line holding a control character is never sent.
#include "arbitre.h"
#include "arbitre_test.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "plateforme.h"
#include "processus.h"
#include "regles.h"

namespace arbitre {
namespace {

using Horloge = std::chrono::steady_clock;

const char RESEAU_GRAND[] = "nn-c288c895ea92.nnue";
const char RESEAU_PETIT[] = "nn-37f18f62d772.nnue";

// Waits, in milliseconds.
constexpr int MS_UCIOK = 5000;
constexpr int MS_READYOK = 5000;
constexpr int MS_VERIFICATION = 5000;
constexpr int MS_MARGE = 2000;      // past the move time before "stop"
constexpr int MS_APRES_STOP = 500;  // for the best move after "stop"
constexpr int MS_LECTEUR = 2000;    // for the reader to see the end of a killed engine
// Least time a start inside a query may take, even for a very short one, so
// that a loaded machine can start an engine; the move's limit, which the
// front end gives in every timed go, comes first.
constexpr int32_t MS_DEMARRAGE_MIN = 2000;
constexpr size_t LIGNE_MAX = 1 << 20;

struct ResultatArbitre {
    bool fini = false;
    std::string meilleur;
    std::string variante;
    int32_t profondeur = 0;
    int32_t score_cp = 0;
    int32_t mat = 0;
};

// One running engine. Its reader thread owns `depuis`, and the whole record
// once `abandonnee` is set.
struct Session {
    plateforme::Processus processus;
    FILE* vers = nullptr;
    FILE* depuis = nullptr;
    // Under sf_verrou:
    bool uciok = false;
    long readyok = 0;
    long bestmoves = 0;
    bool en_recherche = false;  // the query's info and bestmove lines go to sf_resultat
    bool lecteur_fini = false;
    bool abandonnee = false;
    std::vector<std::string> options;
    std::string messages;  // "info string" texts, each followed by "\n"
    // Caller's thread only:
    bool mort = false;
};

// Settings fixed by sf_demarrer, kept for the fresh engines started later.
struct Reglages {
    bool demarre = false;
    int32_t resultat = 0;
    std::string texte;
    std::vector<std::string> candidats;  // engines to try, in order
    int32_t hash_mo = 16;
    bool reseaux = false;
    std::string dossier_reseaux;
    // An engine that could not be started is tried again only after a
    // growing number of queries, so a hung one does not cost every move.
    int echecs = 0;             // failed starts in a row
    long requetes_a_sauter = 0; // queries left before the next try
    bool incident = false;      // a failure not yet handed to sf_incident
    std::string texte_incident;
};

// Longest run of queries without a try.
constexpr long SAUT_MAX = 32;

// Never destroyed: a reader thread may still be running while the process ends.
std::mutex& sf_verrou = *new std::mutex;
std::condition_variable& sf_signal = *new std::condition_variable;
ResultatArbitre& sf_resultat = *new ResultatArbitre;
std::mutex& sf_appel = *new std::mutex;  // one bridge call at a time
Reglages& sf_reglages = *new Reglages;   // under sf_appel
Session* sf_session = nullptr;           // under sf_appel
std::atomic<long> sf_id_moteur{0};
std::atomic<long> sf_lancements{0};  // engine processes started, for the tests
// Every wait of a start-up ends by then (under sf_appel): inside a query, the
// start of an engine is paid from the query's own time.
Horloge::time_point sf_limite_attentes = Horloge::time_point::max();
int32_t sf_ms_limite = -1;  // under sf_appel: the next query's hard limit, negative for none

// ---- Checked text ---------------------------------------------------------

bool coup_valide(const std::string& t)
{
    if (t.size() != 4 && t.size() != 5) return false;
    if (t[0] < 'a' || t[0] > 'h' || t[1] < '1' || t[1] > '8' || t[2] < 'a' || t[2] > 'h' || t[3] < '1' || t[3] > '8')
        return false;
    return t.size() == 4 || std::strchr("qrbn", t[4]) != nullptr;
}

bool sans_controle(const std::string& t)
{
    for (unsigned char c : t)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

bool fait_de(const std::string& t, const char* permis)
{
    if (t.empty() || t.size() > 100) return false;
    for (char c : t)
        if (c == 0 || !std::strchr(permis, c)) return false;
    return true;
}

std::vector<std::string> mots(const char* texte)
{
    std::vector<std::string> v;
    if (!texte) return v;
    std::istringstream in(texte);
    std::string m;
    while (in >> m) v.push_back(m);
    return v;
}

// The engine reads an option's value word by word: runs of white space become
// single blanks, leading and trailing ones go.
std::string en_mots(const std::string& texte)
{
    std::string v;
    for (const std::string& m : mots(texte.c_str())) v += (v.empty() ? "" : " ") + m;
    return v;
}

bool egal_sans_casse(const std::string& a, const char* b)
{
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

bool lire_entier(const std::string& t, int32_t* v)
{
    if (t.empty()) return false;
    char* fin = nullptr;
    long long x = std::strtoll(t.c_str(), &fin, 10);
    if (*fin != 0) return false;
    if (x > INT32_MAX) x = INT32_MAX;
    if (x < INT32_MIN) x = INT32_MIN;
    *v = static_cast<int32_t>(x);
    return true;
}

// The text goes to the GUI inside one "info string" line: the engine's texts
// are joined with " | " and every control character becomes a blank.
std::string une_ligne(const std::string& texte)
{
    std::string t;
    for (char c : texte) {
        if (c == '\n') t += " | ";
        else t += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
    }
    while (t.size() >= 3 && t.compare(t.size() - 3, 3, " | ") == 0) t.resize(t.size() - 3);
    return t;
}

void copier(char* tampon, int32_t taille, const std::string& texte)
{
    if (!tampon || taille <= 0) return;
    std::snprintf(tampon, static_cast<size_t>(taille), "%s", texte.c_str());
}

// ---- FEN ------------------------------------------------------------------

// FEN fields made only of the characters each field may hold; the position
// line is rebuilt from them with single blanks.
bool champs_fen(const char* fen, std::vector<std::string>* champs)
{
    static const char* const permis[6] = {"PNBRQKpnbrqk12345678/", "wb", "KQkqABCDEFGHabcdefgh-", "abcdefgh12345678-",
                                          "0123456789", "0123456789"};
    *champs = mots(fen);
    if (champs->empty() || champs->size() > 6) return false;
    for (size_t i = 0; i < champs->size(); ++i)
        if (!fait_de((*champs)[i], permis[i])) return false;
    return true;
}

// Reads the fields into a position our rules can work on; false for anything
// they could not take (a missing king, Chess960 castling letters, ...).
bool lire_fen(const std::vector<std::string>& champs, regles::Echiquier* e)
{
    static const char PIECES[] = "PNBRQK";
    static const char ROQUES[] = "KQkq";
    if (champs.size() < 2 || champs[1].size() != 1) return false;
    std::memset(e->cases, 0, sizeof e->cases);
    int rang = 7, colonne = 0, rois_blancs = 0, rois_noirs = 0;
    for (char c : champs[0]) {
        if (c == '/') {
            if (colonne != 8 || rang == 0) return false;
            --rang;
            colonne = 0;
        } else if (c >= '1' && c <= '8') {
            colonne += c - '0';
            if (colonne > 8) return false;
        } else {
            const char* p = std::strchr(PIECES, std::toupper(static_cast<unsigned char>(c)));
            if (!p || colonne > 7) return false;
            int piece = static_cast<int>(p - PIECES) + 1;
            if (piece == 1 && (rang == 0 || rang == 7)) return false;
            if (c == 'K') ++rois_blancs;
            if (c == 'k') ++rois_noirs;
            e->cases[rang * 8 + colonne] = static_cast<int8_t>(std::isupper(static_cast<unsigned char>(c)) ? piece : -piece);
            ++colonne;
        }
    }
    if (rang != 0 || colonne != 8 || rois_blancs != 1 || rois_noirs != 1) return false;
    e->trait = champs[1] == "w" ? 1 : 0;
    e->roques = 0;
    if (champs.size() > 2 && champs[2] != "-") {
        for (char c : champs[2]) {
            const char* p = std::strchr(ROQUES, c);
            if (!p) return false;
            e->roques |= 1 << (p - ROQUES);
        }
        // A right whose king or rook is not at home is dropped.
        if (e->cases[4] != 6) e->roques &= ~3;
        if (e->cases[60] != -6) e->roques &= ~12;
        if (e->cases[7] != 4) e->roques &= ~1;
        if (e->cases[0] != 4) e->roques &= ~2;
        if (e->cases[63] != -4) e->roques &= ~4;
        if (e->cases[56] != -4) e->roques &= ~8;
    }
    e->en_passant = -1;
    if (champs.size() > 3 && champs[3] != "-") {
        const std::string& ep = champs[3];
        if (ep.size() != 2 || ep[0] < 'a' || ep[0] > 'h' || (ep[1] != (e->trait ? '6' : '3'))) return false;
        e->en_passant = (ep[1] - '1') * 8 + (ep[0] - 'a');
    }
    return true;
}

// ---- Reader thread ----------------------------------------------------------

// An "info" report with a score: depth, score and variation for sf_resultat.
void lire_rapport(const std::vector<std::string>& m)
{
    int32_t profondeur = 0, valeur = 0, multipv = 1;
    bool score = false, mat = false, borne = false;
    std::string variante;
    for (size_t i = 1; i < m.size(); ++i) {
        if (m[i] == "depth" && i + 1 < m.size()) {
            lire_entier(m[++i], &profondeur);
        } else if (m[i] == "multipv" && i + 1 < m.size()) {
            lire_entier(m[++i], &multipv);
        } else if (m[i] == "score" && i + 2 < m.size()) {
            if ((m[i + 1] == "cp" || m[i + 1] == "mate") && lire_entier(m[i + 2], &valeur)) {
                score = true;
                mat = m[i + 1] == "mate";
            }
            i += 2;
        } else if (m[i] == "lowerbound" || m[i] == "upperbound") {
            borne = true;
        } else if (m[i] == "pv") {
            // The variation goes on to the GUI: move texts only.
            for (++i; i < m.size() && coup_valide(m[i]); ++i) variante += (variante.empty() ? "" : " ") + m[i];
            break;
        }
    }
    if (!score || multipv != 1) return;
    if (borne && profondeur > 1) return;
    sf_resultat.profondeur = profondeur;
    sf_resultat.variante = variante;
    // UCI gives mates in moves already.
    sf_resultat.mat = mat ? valeur : 0;
    sf_resultat.score_cp = mat ? 0 : valeur;
}

void traiter_ligne(Session& s, const std::string& ligne)
{
    std::vector<std::string> m = mots(ligne.c_str());
    if (m.empty()) return;
    std::lock_guard<std::mutex> g(sf_verrou);
    if (m[0] == "uciok") {
        s.uciok = true;
        sf_signal.notify_all();
    } else if (m[0] == "readyok") {
        ++s.readyok;
        sf_signal.notify_all();
    } else if (m[0] == "option" && m.size() > 2 && m[1] == "name") {
        std::string nom;
        for (size_t i = 2; i < m.size() && m[i] != "type"; ++i) nom += (nom.empty() ? "" : " ") + m[i];
        s.options.push_back(nom);
    } else if (m[0] == "info" && m.size() > 1 && m[1] == "string") {
        size_t p = ligne.find("string") + 6;
        if (p < ligne.size() && ligne[p] == ' ') ++p;
        s.messages += ligne.substr(p < ligne.size() ? p : ligne.size());
        s.messages += "\n";
    } else if (m[0] == "info") {
        if (s.en_recherche) lire_rapport(m);
    } else if (m[0] == "bestmove") {
        ++s.bestmoves;
        if (s.en_recherche) {
            sf_resultat.meilleur = m.size() > 1 ? m[1] : "";
            sf_resultat.fini = true;
            s.en_recherche = false;
        }
        sf_signal.notify_all();
    }
}

unsigned lecteur(void* arg)
{
    Session* s = static_cast<Session*>(arg);
    FILE* depuis = s->depuis;
    std::string ligne;
    char tampon[8192];
    bool trop_longue = false;
    while (std::fgets(tampon, sizeof tampon, depuis)) {
        if (!trop_longue) ligne += tampon;
        if (ligne.size() > LIGNE_MAX) {
            trop_longue = true;
            ligne.clear();
        }
        size_t n = std::strlen(tampon);
        if (n == 0 || tampon[n - 1] != '\n') continue;
        while (!ligne.empty() && (ligne.back() == '\n' || ligne.back() == '\r')) ligne.pop_back();
        if (!trop_longue) traiter_ligne(*s, ligne);
        ligne.clear();
        trop_longue = false;
    }
    if (!ligne.empty() && !trop_longue) traiter_ligne(*s, ligne);
    // Closed before the end is told, so a closed session leaves no descriptor behind.
    std::fclose(depuis);
    bool orpheline;
    {
        std::lock_guard<std::mutex> g(sf_verrou);
        s->lecteur_fini = true;
        orpheline = s->abandonnee;
        sf_signal.notify_all();
    }
    if (orpheline) delete s;
    return 0;
}

// ---- Engine sessions --------------------------------------------------------

// Waits until pred holds, the engine's output ends or the deadline passes.
template <class Predicat>
bool attendre(Session& s, long long ms, Predicat pred)
{
    auto fin = Horloge::now() + std::chrono::milliseconds(ms);
    if (sf_limite_attentes < fin) fin = sf_limite_attentes;
    std::unique_lock<std::mutex> g(sf_verrou);
    while (!pred()) {
        if (s.lecteur_fini) return false;
        if (sf_signal.wait_until(g, fin) == std::cv_status::timeout) return pred();
    }
    return true;
}

bool envoyer(Session& s, const std::string& ligne)
{
    if (s.mort) return false;
    // No input may make a UCI line of its own.
    if (!sans_controle(ligne)) return false;
    {
        std::lock_guard<std::mutex> g(sf_verrou);
        if (s.lecteur_fini) s.mort = true;
    }
    if (s.mort || !plateforme::processus_vivant(&s.processus)) {
        s.mort = true;
        return false;
    }
    std::string t = ligne + "\n";
    if (!plateforme::ecrire_vers_enfant(s.vers, t.c_str())) {
        s.mort = true;
        return false;
    }
    return true;
}

void fermer_session(Session*& s)
{
    if (!s) return;
    sf_id_moteur = 0;
    plateforme::tuer_processus(&s->processus);
    plateforme::fermer_vers_enfant(s->vers);
    // The engine's end of its output pipe died with it, so the reader ends.
    auto fin = Horloge::now() + std::chrono::milliseconds(MS_LECTEUR);
    bool fini;
    {
        std::unique_lock<std::mutex> g(sf_verrou);
        while (!s->lecteur_fini && sf_signal.wait_until(g, fin) != std::cv_status::timeout) {
        }
        fini = s->lecteur_fini;
        if (!fini) s->abandonnee = true;
        s->en_recherche = false;
    }
    if (fini) delete s;
    s = nullptr;
}

std::string dossier_de(const std::string& chemin)
{
    size_t p = chemin.find_last_of(plateforme::SEPARATEURS_CHEMIN);
    if (p == std::string::npos) return "";
    return p == 0 ? chemin.substr(0, 1) : chemin.substr(0, p);
}

// Starts one engine and waits for its "uciok"; null with the reason otherwise.
Session* lancer_moteur(const std::string& chemin, std::string* pourquoi)
{
    auto* s = new Session;
    std::string dossier = dossier_de(chemin);
    const char* argv[] = {chemin.c_str(), nullptr};
    if (!plateforme::lancer_processus(chemin.c_str(), argv, dossier.empty() ? nullptr : dossier.c_str(), &s->vers,
                                      &s->depuis, &s->processus)) {
        delete s;
        *pourquoi = "impossible de lancer " + chemin;
        return nullptr;
    }
    ++sf_lancements;
    if (!plateforme::lancer_thread(lecteur, s)) {
        plateforme::tuer_processus(&s->processus);
        plateforme::fermer_vers_enfant(s->vers);
        std::fclose(s->depuis);
        delete s;
        *pourquoi = "pas de fil de lecture pour " + chemin;
        return nullptr;
    }
    sf_id_moteur = static_cast<long>(s->processus.id);
    if (!envoyer(*s, "uci") || !attendre(*s, MS_UCIOK, [&] { return s->uciok; })) {
        fermer_session(s);
        *pourquoi = chemin + " ne repond pas a uci";
        return nullptr;
    }
    return s;
}

bool offre_option(Session& s, const char* nom)
{
    std::lock_guard<std::mutex> g(sf_verrou);
    for (const std::string& o : s.options)
        if (egal_sans_casse(o, nom)) return true;
    return false;
}

bool pret(Session& s)
{
    long avant;
    {
        std::lock_guard<std::mutex> g(sf_verrou);
        avant = s.readyok;
    }
    return envoyer(s, "isready") && attendre(s, MS_READYOK, [&] { return s.readyok > avant; });
}

// Options, then "isready"; the engine is closed when it does not answer, and
// what it said goes to *messages.
bool regler_moteur(Session*& s, bool reseaux, std::string* messages)
{
    const Reglages& r = sf_reglages;
    bool ok = true;
    if (offre_option(*s, "Threads")) ok = ok && envoyer(*s, "setoption name Threads value 1");
    // The engine would keep its default for a size out of its range anyway.
    if (r.hash_mo >= 1 && r.hash_mo <= 33554432 && offre_option(*s, "Hash"))
        ok = ok && envoyer(*s, "setoption name Hash value " + std::to_string(r.hash_mo));
    if (reseaux) {
        if (offre_option(*s, "EvalFile"))
            ok = ok && envoyer(*s, "setoption name EvalFile value " + en_mots(r.dossier_reseaux + "/" + RESEAU_GRAND));
        if (offre_option(*s, "EvalFileSmall"))
            ok = ok && envoyer(*s, "setoption name EvalFileSmall value " + en_mots(r.dossier_reseaux + "/" + RESEAU_PETIT));
    }
    if (!ok || !pret(*s)) {
        {
            std::lock_guard<std::mutex> g(sf_verrou);
            *messages = s->messages;
        }
        fermer_session(s);
        return false;
    }
    return true;
}

// A fresh engine from the first candidate that answers, with its options set.
// One that gives up after the network options is tried again without them,
// and they are left out from then on.
Session* nouvelle_session(std::string* pourquoi)
{
    Reglages& r = sf_reglages;
    auto noter = [&](const std::string& t) { *pourquoi += (pourquoi->empty() ? "" : " ; ") + t; };
    for (size_t i = 0; i < r.candidats.size(); ++i) {
        const std::string& c = r.candidats[i];
        std::string raison, messages;
        Session* s = lancer_moteur(c, &raison);
        if (!s) {
            noter(raison);
            continue;
        }
        if (regler_moteur(s, r.reseaux, &messages)) return s;
        noter(messages + c + " ne repond pas a isready");
        if (r.reseaux) {
            r.reseaux = false;
            --i;
        }
    }
    if (r.candidats.empty()) noter("aucun moteur Stockfish trouve");
    return nullptr;
}

bool contient_echec(const std::string& t)
{
    return t.find("ERROR") != std::string::npos || t.find("not loaded") != std::string::npos;
}

// A depth-1 search makes the engine load and report its networks.
bool verifier_reseaux(Session& s, std::string* texte)
{
    long avant;
    {
        std::lock_guard<std::mutex> g(sf_verrou);
        s.messages.clear();
        avant = s.bestmoves;
    }
    bool ok = envoyer(s, "position startpos") && envoyer(s, "go depth 1") &&
              attendre(s, MS_VERIFICATION, [&] { return s.bestmoves > avant; });
    std::lock_guard<std::mutex> g(sf_verrou);
    *texte = s.messages;
    return ok;
}

void choisir_candidats(const char* chemin_exe)
{
    std::vector<std::string>& c = sf_reglages.candidats;
    std::string nom = std::string("stockfish") + plateforme::SUFFIXE_EXECUTABLE;
    char trouve[4096];
    if (const char* choisi = plateforme::lire_env("TALMERE_STOCKFISH")) {
        // Only the engine the setting names; a bare name is also looked up in PATH.
        std::string v = choisi;
        if (v.find_first_of(plateforme::SEPARATEURS_CHEMIN) == std::string::npos && !plateforme::fichier_executable(choisi) &&
            plateforme::trouver_dans_path(choisi, trouve, sizeof trouve))
            v = trouve;
        c.push_back(v);
        return;
    }
    if (chemin_exe) {
        std::string d = dossier_de(chemin_exe);
        if (!d.empty()) {
            std::string p = d + std::string(1, plateforme::SEPARATEURS_CHEMIN[0]) + nom;
            if (plateforme::fichier_executable(p.c_str())) c.push_back(p);
        }
    }
    std::string systeme = std::string("/usr/games/stockfish") + plateforme::SUFFIXE_EXECUTABLE;
    if (plateforme::fichier_executable(systeme.c_str())) c.push_back(systeme);
    if (plateforme::trouver_dans_path("stockfish", trouve, sizeof trouve)) c.push_back(trouve);
}

void echec_de_demarrage(const std::string& pourquoi, bool deja_signale)
{
    Reglages& r = sf_reglages;
    ++r.echecs;
    long saut = 1;
    for (int i = 1; i < r.echecs && saut < SAUT_MAX; ++i) saut *= 2;
    r.requetes_a_sauter = saut;
    // Told once when the engine goes away, not at every failed try.
    if (r.echecs == 1 && !deja_signale) {
        r.incident = true;
        r.texte_incident = une_ligne(pourquoi) + " ; nouvel essai dans " + std::to_string(saut) + " coup(s)";
    }
}

void demarrage(const char* chemin_exe, int32_t hash_mo)
{
    Reglages& r = sf_reglages;
    r.hash_mo = hash_mo;
    choisir_candidats(chemin_exe);
    std::string texte;
    bool ok = true;
    if (const char* d = plateforme::lire_env("TALMERE_RESEAUX")) {
        if (sans_controle(en_mots(d))) {
            r.reseaux = true;
            r.dossier_reseaux = d;
        } else {
            ok = false;
            texte = "TALMERE_RESEAUX ignore : caractere de controle dans le nom du dossier\n";
        }
    }
    bool reseaux_voulus = r.reseaux;
    std::string pourquoi;
    sf_session = nouvelle_session(&pourquoi);
    // The front end tells this failure itself.
    if (!sf_session) echec_de_demarrage(pourquoi, true);
    if (!sf_session || r.reseaux != reseaux_voulus) {
        ok = false;
        texte += pourquoi + "\n";
    }
    if (sf_session) {
        std::string verification;
        bool repond = verifier_reseaux(*sf_session, &verification);
        if (!repond || contient_echec(verification)) {
            ok = false;
            texte += verification;
        }
        if (!repond) {
            // The engine died or hung on its networks: without them it can still arbitrate.
            fermer_session(sf_session);
            if (!contient_echec(verification)) texte += "le moteur ne termine pas sa recherche de verification\n";
            if (r.reseaux) {
                r.reseaux = false;
                std::string ignore;
                sf_session = nouvelle_session(&ignore);
                if (!sf_session) echec_de_demarrage(ignore, true);
            }
        }
    }
    r.resultat = ok ? 1 : 0;
    if (!ok) r.texte = une_ligne(texte);
}

// ---- One query --------------------------------------------------------------

struct Requete {
    std::string position;  // the "position" line
    std::string recherche; // the "go" line without its move time
    bool connue = false;   // our rules hold the position reached
    regles::Echiquier echiquier{};
};

bool preparer(const char* texte_fen, const char* coups_joues, const char* coups_permis, Requete* q)
{
    bool depart = !texte_fen || std::strcmp(texte_fen, "startpos") == 0;
    std::vector<std::string> champs;
    if (depart) {
        q->position = "position startpos";
        regles::position_initiale(q->echiquier);
        q->connue = true;
    } else {
        if (!champs_fen(texte_fen, &champs)) return false;
        q->position = "position fen";
        for (const std::string& c : champs) q->position += " " + c;
        q->connue = lire_fen(champs, &q->echiquier);
    }
    // The moves stop at the first one that is not a move there, as the engine's would.
    std::string joues;
    for (const std::string& m : mots(coups_joues)) {
        if (!coup_valide(m)) break;
        if (q->connue) {
            regles::Coup c;
            if (!regles::trouver_coup(q->echiquier, m.c_str(), &c)) break;
            regles::jouer_coup(q->echiquier, c);
        }
        joues += " " + m;
    }
    if (!joues.empty()) q->position += " moves" + joues;
    std::vector<std::string> permis;
    for (const std::string& m : mots(coups_permis)) {
        if (!coup_valide(m)) continue;
        regles::Coup c;
        if (q->connue && !regles::trouver_coup(q->echiquier, m.c_str(), &c)) continue;
        bool deja = false;
        for (const std::string& p : permis) deja = deja || p == m;
        if (!deja) permis.push_back(m);
    }
    // With no legal candidate the engine chooses among all moves.
    if (!permis.empty()) {
        q->recherche = " searchmoves";
        for (const std::string& p : permis) q->recherche += " " + p;
    }
    return true;
}

void remettre_resultat()
{
    std::lock_guard<std::mutex> g(sf_verrou);
    sf_resultat = ResultatArbitre{};
}

// A session started now, within the query's time; null when none could be.
Session* session_dans_la_requete()
{
    Reglages& r = sf_reglages;
    if (r.requetes_a_sauter > 0) {
        --r.requetes_a_sauter;
        return nullptr;
    }
    std::string pourquoi;
    Session* s = nouvelle_session(&pourquoi);
    if (s) r.echecs = 0;
    else echec_de_demarrage(pourquoi, false);
    return s;
}

// `ms_limite`: the move's hard limit for a start inside it, negative for none.
void rechercher(const Requete& q, int32_t duree_ms, int32_t ms_limite)
{
    Reglages& r = sf_reglages;
    const auto debut = Horloge::now();
    bool relance = false;
    // An engine found dead before the move time starts is replaced once; one
    // that hangs is not, so its waits are paid only once.
    for (bool essai = true;; essai = false) {
        if (sf_session && (sf_session->mort || !plateforme::processus_vivant(&sf_session->processus)))
            fermer_session(sf_session);
        if (!sf_session) {
            const int32_t ms = sf_ms_demarrage(duree_ms, ms_limite);
            // No time left in the move: the next query starts it, and this is no failed start.
            if (ms <= 0) return;
            sf_limite_attentes = debut + std::chrono::milliseconds(ms);
            sf_session = session_dans_la_requete();
            if (!sf_session) {
                sf_limite_attentes = Horloge::time_point::max();
                return;
            }
            relance = true;
        }
        // Clearing the hash table is done before the move time starts.
        if (envoyer(*sf_session, "ucinewgame") && pret(*sf_session) && envoyer(*sf_session, q.position)) break;
        bool mort;
        {
            std::lock_guard<std::mutex> g(sf_verrou);
            mort = sf_session->mort || sf_session->lecteur_fini;
        }
        fermer_session(sf_session);
        if (!essai || !mort) {
            sf_limite_attentes = Horloge::time_point::max();
            return;
        }
    }
    sf_limite_attentes = Horloge::time_point::max();
    if (relance) {
        // The time a new engine took to start is taken from its search.
        auto ecoule = std::chrono::duration_cast<std::chrono::milliseconds>(Horloge::now() - debut).count();
        duree_ms = static_cast<int32_t>(std::max<long long>(1, duree_ms - ecoule));
    }
    Session& s = *sf_session;
    {
        // sf_chercher has emptied sf_resultat already.
        std::lock_guard<std::mutex> g(sf_verrou);
        s.en_recherche = true;
        s.messages.clear();
    }
    auto fini = [] { return sf_resultat.fini; };
    bool ok = envoyer(s, "go movetime " + std::to_string(duree_ms) + q.recherche) &&
              attendre(s, static_cast<long long>(duree_ms) + MS_MARGE, fini);
    if (!ok && envoyer(s, "stop")) ok = attendre(s, MS_APRES_STOP, fini);
    if (!ok) {
        bool reseaux_en_cause;
        {
            std::lock_guard<std::mutex> g(sf_verrou);
            reseaux_en_cause = contient_echec(s.messages);
            s.en_recherche = false;
            sf_resultat.meilleur.clear();
        }
        // An engine that died on its networks gets the built-in ones next time.
        if (reseaux_en_cause) r.reseaux = false;
        fermer_session(sf_session);
        return;
    }
    std::lock_guard<std::mutex> g(sf_verrou);
    std::string& m = sf_resultat.meilleur;
    regles::Coup c;
    if (m != "(none)" && (!coup_valide(m) || (q.connue && !regles::trouver_coup(q.echiquier, m.c_str(), &c))))
        m.clear();
}

}  // namespace

int32_t sf_ms_demarrage(int32_t duree_ms, int32_t ms_limite)
{
    // A new engine gets its two seconds, or the query's move time, to start
    // and get ready, but never past the move's limit: a hung engine must not
    // cost the go its deadline.
    const int32_t ms = std::max(duree_ms, MS_DEMARRAGE_MIN);
    return ms_limite >= 0 ? std::min(ms, ms_limite) : ms;
}

int32_t sf_demarrer(const char* chemin_exe, int32_t hash_mo, char* texte_erreur, int32_t taille_erreur)
{
    std::lock_guard<std::mutex> appel(sf_appel);
    Reglages& r = sf_reglages;
    // One engine per process: a second call answers what the first found.
    if (!r.demarre) {
        r.demarre = true;
        demarrage(chemin_exe, hash_mo);
    }
    if (r.resultat == 0) copier(texte_erreur, taille_erreur, r.texte);
    return r.resultat;
}

int32_t sf_chercher(const char* texte_fen, const char* coups_joues, const char* coups_permis, int32_t duree_ms,
                    char sortie_coup[8], int32_t* sortie_profondeur, int32_t* sortie_cp, int32_t* sortie_mat,
                    char* sortie_variante, int32_t taille_variante)
{
    std::lock_guard<std::mutex> appel(sf_appel);
    // The limit given for this query holds for it alone.
    const int32_t limite = sf_ms_limite;
    sf_ms_limite = -1;
    if (!sf_reglages.demarre) return 0;
    remettre_resultat();
    Requete q;
    if (preparer(texte_fen, coups_joues, coups_permis, &q)) rechercher(q, duree_ms > 0 ? duree_ms : 1, limite);
    std::lock_guard<std::mutex> g(sf_verrou);
    copier(sortie_coup, 8, sf_resultat.meilleur);
    copier(sortie_variante, taille_variante, sf_resultat.variante);
    if (sortie_profondeur) *sortie_profondeur = sf_resultat.profondeur;
    if (sortie_cp) *sortie_cp = sf_resultat.score_cp;
    if (sortie_mat) *sortie_mat = sf_resultat.mat;
    return !sf_resultat.meilleur.empty() && sf_resultat.meilleur != "(none)" ? 1 : 0;
}

void sf_limite_requete(int32_t ms)
{
    std::lock_guard<std::mutex> appel(sf_appel);
    sf_ms_limite = ms;
}

int32_t sf_incident(char* texte, int32_t taille)
{
    std::lock_guard<std::mutex> appel(sf_appel);
    Reglages& r = sf_reglages;
    if (!r.incident) return 0;
    r.incident = false;
    copier(texte, taille, r.texte_incident);
    return 1;
}

void sf_oublier_pour_tests()
{
    std::lock_guard<std::mutex> appel(sf_appel);
    fermer_session(sf_session);
    sf_reglages = Reglages{};
    remettre_resultat();
}

long sf_id_moteur_pour_tests() { return sf_id_moteur.load(); }

long sf_lancements_pour_tests() { return sf_lancements.load(); }

}  // namespace arbitre
