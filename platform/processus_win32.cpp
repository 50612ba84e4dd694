// Win32 side of the child processes: CreateProcess with an explicit handle
// list and a job object, no shell.
#include "processus.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace plateforme {

const char SUFFIXE_EXECUTABLE[] = ".exe";
const char SEPARATEURS_CHEMIN[] = "\\/";

int fichier_executable(const char* chemin)
{
    if (!chemin || !chemin[0]) return 0;
    DWORD a = GetFileAttributesA(chemin);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

int trouver_dans_path(const char* nom, char* sortie, size_t taille)
{
    const char* path = getenv("PATH");
    if (!nom || !nom[0] || !path || taille == 0) return 0;
    const char* d = path;
    for (;;) {
        const char* fin = strchr(d, ';');
        size_t n = fin ? static_cast<size_t>(fin - d) : strlen(d);
        // PATH entries may be quoted.
        const char* debut = d;
        if (n >= 2 && debut[0] == '"' && debut[n - 1] == '"') {
            ++debut;
            n -= 2;
        }
        if (n > 0) {
            for (const char* suffixe : {"", SUFFIXE_EXECUTABLE}) {
                int w = snprintf(sortie, taille, "%.*s\\%s%s", static_cast<int>(n), debut, nom, suffixe);
                if (w > 0 && static_cast<size_t>(w) < taille && fichier_executable(sortie)) return 1;
            }
        }
        if (!fin) break;
        d = fin + 1;
    }
    sortie[0] = 0;
    return 0;
}

namespace {

// Appends one argument quoted the way the C runtime splits a command line.
bool ajouter_argument(char* ligne, size_t taille, size_t& pos, const char* arg)
{
    auto mettre = [&](char c) {
        if (pos + 1 >= taille) return false;
        ligne[pos++] = c;
        ligne[pos] = 0;
        return true;
    };
    if (pos > 0 && !mettre(' ')) return false;
    bool simple = arg[0] != 0;
    for (const char* c = arg; *c; ++c)
        if (*c == ' ' || *c == '\t' || *c == '"' || *c == '\n' || *c == '\v') simple = false;
    if (simple) {
        for (const char* c = arg; *c; ++c)
            if (!mettre(*c)) return false;
        return true;
    }
    if (!mettre('"')) return false;
    for (const char* c = arg;; ++c) {
        size_t barres = 0;
        while (*c == '\\') {
            ++barres;
            ++c;
        }
        if (*c == 0) {
            // Backslashes before the closing quote are doubled.
            for (size_t i = 0; i < barres * 2; ++i)
                if (!mettre('\\')) return false;
            break;
        }
        if (*c == '"') {
            for (size_t i = 0; i < barres * 2 + 1; ++i)
                if (!mettre('\\')) return false;
        } else {
            for (size_t i = 0; i < barres; ++i)
                if (!mettre('\\')) return false;
        }
        if (!mettre(*c)) return false;
    }
    return mettre('"');
}

void fermer(HANDLE& h)
{
    if (h) CloseHandle(h);
    h = nullptr;
}

}  // namespace

int lancer_processus(const char* chemin, const char* const* argv, const char* dossier, FILE** vers_enfant,
                     FILE** depuis_enfant, Processus* p)
{
    if (!chemin || !chemin[0] || !argv || !argv[0] || !vers_enfant || !depuis_enfant || !p) return 0;
    char absolu[MAX_PATH * 4];
    DWORD na = GetFullPathNameA(chemin, sizeof absolu, absolu, nullptr);
    if (na == 0 || na >= sizeof absolu) return 0;

    char ligne[32768];  // CreateProcess's limit
    size_t pos = 0;
    ligne[0] = 0;
    for (const char* const* a = argv; *a; ++a)
        if (!ajouter_argument(ligne, sizeof ligne, pos, *a)) return 0;

    SECURITY_ATTRIBUTES sa{};
    sa.nLength = sizeof sa;
    sa.bInheritHandle = TRUE;
    HANDLE entree_l = nullptr, entree_e = nullptr, sortie_l = nullptr, sortie_e = nullptr, nul = nullptr;
    auto tout_fermer = [&] {
        fermer(entree_l); fermer(entree_e); fermer(sortie_l); fermer(sortie_e); fermer(nul);
    };
    if (!CreatePipe(&entree_l, &entree_e, &sa, 65536) || !CreatePipe(&sortie_l, &sortie_e, &sa, 65536)) {
        tout_fermer();
        return 0;
    }
    // Our own ends stay in this process.
    SetHandleInformation(entree_e, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(sortie_l, HANDLE_FLAG_INHERIT, 0);
    // The child's error output is thrown away: mixed into its standard output
    // it would reach the UCI reader.
    nul = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
    if (nul == INVALID_HANDLE_VALUE) nul = nullptr;

    SIZE_T taille_liste = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &taille_liste);
    auto* liste = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(HeapAlloc(GetProcessHeap(), 0, taille_liste));
    if (!liste || !InitializeProcThreadAttributeList(liste, 1, 0, &taille_liste)) {
        if (liste) HeapFree(GetProcessHeap(), 0, liste);
        tout_fermer();
        return 0;
    }
    // Exactly the child's two pipe ends are inherited, whatever else is inheritable.
    HANDLE herites[3] = {entree_l, sortie_e, nul};
    BOOL ok = UpdateProcThreadAttribute(liste, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, herites,
                                        (nul ? 3 : 2) * sizeof(HANDLE), nullptr, nullptr);
    STARTUPINFOEXA si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = entree_l;
    si.StartupInfo.hStdOutput = sortie_e;
    si.StartupInfo.hStdError = nul;
    si.lpAttributeList = liste;
    PROCESS_INFORMATION pi{};
    if (ok)
        ok = CreateProcessA(absolu, ligne, nullptr, nullptr, TRUE,
                            EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr,
                            dossier && dossier[0] ? dossier : nullptr, &si.StartupInfo, &pi);
    DeleteProcThreadAttributeList(liste);
    HeapFree(GetProcessHeap(), 0, liste);
    fermer(entree_l);
    fermer(sortie_e);
    fermer(nul);
    if (!ok) {
        tout_fermer();
        return 0;
    }
    // The job ends whatever the child starts when we kill it.
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION lim{};
        lim.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &lim, sizeof lim);
        if (!AssignProcessToJobObject(job, pi.hProcess)) fermer(job);
    }
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);

    int fd_v = _open_osfhandle(reinterpret_cast<intptr_t>(entree_e), _O_BINARY);
    if (fd_v >= 0) entree_e = nullptr;
    int fd_d = _open_osfhandle(reinterpret_cast<intptr_t>(sortie_l), _O_RDONLY | _O_BINARY);
    if (fd_d >= 0) sortie_l = nullptr;
    FILE* v = fd_v >= 0 ? _fdopen(fd_v, "wb") : nullptr;
    FILE* d = fd_d >= 0 ? _fdopen(fd_d, "rb") : nullptr;
    if (!v || !d) {
        if (v) fclose(v); else if (fd_v >= 0) _close(fd_v);
        if (d) fclose(d); else if (fd_d >= 0) _close(fd_d);
        if (job) TerminateJobObject(job, 1);
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, 5000);
        CloseHandle(pi.hProcess);
        fermer(job);
        tout_fermer();
        return 0;
    }
    p->id = static_cast<intptr_t>(pi.dwProcessId);
    p->poignee = reinterpret_cast<intptr_t>(pi.hProcess);
    p->groupe = reinterpret_cast<intptr_t>(job);
    p->actif = 1;
    *vers_enfant = v;
    *depuis_enfant = d;
    return 1;
}

int ecrire_vers_enfant(FILE* vers_enfant, const char* texte)
{
    if (!vers_enfant || !texte) return 0;
    // A closed pipe makes the write fail; Windows raises no signal for it.
    return fputs(texte, vers_enfant) >= 0 && fflush(vers_enfant) == 0 && !ferror(vers_enfant) ? 1 : 0;
}

void fermer_vers_enfant(FILE* vers_enfant)
{
    if (vers_enfant) fclose(vers_enfant);
}

void tuer_processus(Processus* p)
{
    if (!p || !p->actif) return;
    HANDLE h = reinterpret_cast<HANDLE>(p->poignee);
    HANDLE job = reinterpret_cast<HANDLE>(p->groupe);
    if (job) TerminateJobObject(job, 1);
    TerminateProcess(h, 1);
    WaitForSingleObject(h, 5000);
    CloseHandle(h);
    if (job) CloseHandle(job);
    p->poignee = 0;
    p->groupe = 0;
    p->actif = 0;
}

int processus_vivant(Processus* p)
{
    if (!p || !p->actif) return 0;
    return WaitForSingleObject(reinterpret_cast<HANDLE>(p->poignee), 0) == WAIT_TIMEOUT ? 1 : 0;
}

int tuer_par_id(long id)
{
    HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (!h) return 0;
    BOOL ok = TerminateProcess(h, 1);
    WaitForSingleObject(h, 5000);
    CloseHandle(h);
    return ok ? 1 : 0;
}

int processus_existe(long id)
{
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (!h) return 0;
    DWORD code = 0;
    BOOL ok = GetExitCodeProcess(h, &code);
    CloseHandle(h);
    return ok && code == STILL_ACTIVE ? 1 : 0;
}

}  // namespace plateforme
