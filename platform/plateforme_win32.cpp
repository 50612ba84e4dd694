// Win32 side of the platform layer.
#include "plateforme.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>

namespace plateforme {

// Implements the platform layer on the Win32 API and the Microsoft C runtime. A critical section
// is built in place in its class's byte array, while a semaphore's array holds just a kernel
// handle, copied in and out with memcpy. For crashes, installer_filtre_plantage stores the handler
// and registers filtre, which translates the exception record, calls the handler and passes the
// exception on.
int chemin_executable(char* tampon, size_t taille)
{
    if (taille == 0) return 0;
    DWORD n = GetModuleFileNameA(nullptr, tampon, static_cast<DWORD>(taille));
    if (n == 0 || n >= taille) {
        tampon[taille - 1] = 0;
        return n != 0;
    }
    return 1;
}

// The null name asks for the executable's own module, whose handle is its base address.
void* adresse_chargement() { return reinterpret_cast<void*>(GetModuleHandleA(nullptr)); }

long id_processus() { return static_cast<long>(GetCurrentProcessId()); }

int creer_dossier(const char* chemin) { return _mkdir(chemin) == 0 ? 1 : 0; }

const char* lire_env(const char* nom) { return getenv(nom); }

int ecrire_env(const char* nom, const char* valeur) { return _putenv_s(nom, valeur) == 0 ? 1 : 0; }

int effacer_env(const char* nom) { return _putenv_s(nom, "") == 0 ? 1 : 0; }

double horloge()
{
    // Read once, under the runtime's guard for local statics: several threads
    // may ask for the time first.
    static const double frequence = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / frequence;
}

// Sleep takes an unsigned time, so -1 would become INFINITE; negative values are turned into 0,
// which only gives up the time slice.
void dormir_ms(int ms) { Sleep(ms < 0 ? 0 : static_cast<DWORD>(ms)); }

int lancer_thread(unsigned (*fn)(void*), void* arg)
{
    // Reserve 8 MB but commit only what the thread touches.
    uintptr_t h = _beginthreadex(nullptr, 8u << 20, reinterpret_cast<unsigned(__stdcall*)(void*)>(fn), arg,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (h == 0) return 0;
    // Closing the handle does not stop the thread; it leaves it detached, with nobody able to join
    // it.
    CloseHandle(reinterpret_cast<HANDLE>(h));
    return 1;
}

static_assert(sizeof(CRITICAL_SECTION) <= 64, "Verrou storage too small");
static_assert(sizeof(HANDLE) <= 64, "Semaphore storage too small");

Verrou::Verrou() { InitializeCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(etat_)); }
Verrou::~Verrou() { DeleteCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(etat_)); }
// A critical section lets its owner enter again, which the default mutex on the POSIX side does
// not promise, so portable callers must not nest prendre on one Verrou.
void Verrou::prendre() { EnterCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(etat_)); }
void Verrou::rendre() { LeaveCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(etat_)); }

Semaphore::Semaphore(long initial, long maximum)
{
    // Unnamed, so no other process can open it by name.
    HANDLE h = CreateSemaphoreA(nullptr, initial, maximum, nullptr);
    memcpy(etat_, &h, sizeof h);
}
Semaphore::~Semaphore()
{
    HANDLE h;
    memcpy(&h, etat_, sizeof h);
    CloseHandle(h);
}
void Semaphore::attendre()
{
    HANDLE h;
    memcpy(&h, etat_, sizeof h);
    WaitForSingleObject(h, INFINITE);
}
int Semaphore::attendre_ms(int ms)
{
    HANDLE h;
    memcpy(&h, etat_, sizeof h);
    // A negative time would turn into INFINITE.
    return WaitForSingleObject(h, ms < 0 ? 0 : static_cast<DWORD>(ms)) == WAIT_OBJECT_0 ? 1 : 0;
}
void Semaphore::liberer()
{
    HANDLE h;
    memcpy(&h, etat_, sizeof h);
    // At the maximum count this call fails and leaves the count as it is.
    ReleaseSemaphore(h, 1, nullptr);
}

int creer_tube(FILE** lecture, FILE** ecriture)
{
    int fd[2];
    // Binary mode keeps the runtime from translating line ends, so bytes arrive as they were sent.
    if (_pipe(fd, 65536, _O_BINARY | _O_NOINHERIT) != 0) return 0;
    FILE* l = _fdopen(fd[0], "rb");
    FILE* e = _fdopen(fd[1], "wb");
    if (!l || !e) {
        // A stream owns its descriptor once _fdopen succeeds, so each end is closed by one route
        // only.
        if (l) fclose(l); else _close(fd[0]);
        if (e) fclose(e); else _close(fd[1]);
        return 0;
    }
    *lecture = l;
    *ecriture = e;
    return 1;
}

void heure_locale(int* heure, int* minute, int* seconde)
{
    __time64_t t = _time64(nullptr);
    tm local{};
    _localtime64_s(&local, &t);
    *heure = local.tm_hour;
    *minute = local.tm_min;
    *seconde = local.tm_sec;
}

namespace {
GestionnairePlantage gestionnaire_plantage = nullptr;

LONG WINAPI filtre(EXCEPTION_POINTERS* ep)
{
    InfoPlantage ip{};
    if (ep && ep->ExceptionRecord) {
        const EXCEPTION_RECORD* r = ep->ExceptionRecord;
        ip.code = r->ExceptionCode;
        ip.adresse = r->ExceptionAddress;
        // Just the first two values are passed on, and only if the record has both; otherwise
        // parametres keeps the zeros from ip{}.
        ip.nb_parametres = r->NumberParameters >= 2 ? 2 : 0;
        if (ip.nb_parametres == 2) {
            ip.parametres[0] = r->ExceptionInformation[0];
            ip.parametres[1] = r->ExceptionInformation[1];
        }
    }
    GestionnairePlantage g = gestionnaire_plantage;
    if (g) g(ip);
    // Lets Windows go on with its default handling of the crash.
    return EXCEPTION_CONTINUE_SEARCH;
}
}  // namespace

void installer_filtre_plantage(GestionnairePlantage gestionnaire)
{
    // Stored before the filter is registered, so filtre cannot run without it.
    gestionnaire_plantage = gestionnaire;
    SetUnhandledExceptionFilter(filtre);
}

void garantir_pile(unsigned long octets)
{
    // The call writes the previous guarantee back through its pointer, hence the local copy. The
    // reserved space lets the filter run after a stack overflow.
    ULONG taille = octets;
    SetThreadStackGuarantee(&taille);
}

void ecrire_brut_signal(const char* chemin, const char* texte, size_t n)
{
    // Append access without general write access puts each write at the current end of the file.
    // The sharing flags allow others to have it open for reading or writing meanwhile.
    HANDLE h = CreateFileA(chemin, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    // Same line ends as the journal's text-mode lines, in one write per 1 KB
    // so that a short line is not split by another thread's line.
    char bloc[1024];
    size_t k = 0;
    DWORD ecrit = 0;
    for (size_t i = 0; i < n; ++i) {
        // One character can take two bytes, so both must fit: at k = 1022 they just do, at k =
        // 1023 the block is written out first.
        if (k + 2 > sizeof bloc) {
            WriteFile(h, bloc, static_cast<DWORD>(k), &ecrit, nullptr);
            k = 0;
        }
        if (texte[i] == '\n') bloc[k++] = '\r';
        bloc[k++] = texte[i];
    }
    // Writes what is left in the block; with n = 0 nothing is written, though the file is still
    // created if absent.
    if (k) WriteFile(h, bloc, static_cast<DWORD>(k), &ecrit, nullptr);
    CloseHandle(h);
}

void heure_signal(int* heure, int* minute, int* seconde)
{
    SYSTEMTIME st;
    // Gives local time directly, so no UTC offset has to be stored beforehand.
    GetLocalTime(&st);
    *heure = st.wHour;
    *minute = st.wMinute;
    *seconde = st.wSecond;
}

void quitter(int statut)
{
    // Not fflush(nullptr): it takes every stream's lock, and input threads sit
    // in fgets holding theirs. Every other stream of ours is flushed or closed
    // after each line it gets.
    fflush(stdout);
    fflush(stderr);
    _exit(statut);
}

void sans_tampon(FILE* flux) { setvbuf(flux, nullptr, _IONBF, 0); }

}  // namespace plateforme
