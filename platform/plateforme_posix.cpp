// POSIX side of the platform layer.
#include "plateforme.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dlfcn.h>
#include <initializer_list>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plateforme {

// Implements the platform layer with pthreads, POSIX semaphores, signals and raw file descriptors.
// Locks and semaphores are built in place inside the byte arrays of their classes. The crash path
// starts at installer_filtre_plantage, which stores the handler and the UTC offset before it
// registers the signals; sur_signal then describes the fault to that handler. An alternate stack
// belongs to one thread, so each thread that needs one has to call garantir_pile itself.
int chemin_executable(char* tampon, size_t taille)
{
    if (taille == 0) return 0;
    // readlink writes no terminator, so one byte is held back for the zero stored at tampon[n].
    ssize_t n = readlink("/proc/self/exe", tampon, taille - 1);
    if (n < 0) {
        tampon[0] = 0;
        return 0;
    }
    tampon[n] = 0;
    return 1;
}

extern "C" char __executable_start;  // provided by the GNU linker

// Only the symbol's address has a meaning here; its value is just the first byte of the image.
void* adresse_chargement() { return &__executable_start; }

long id_processus() { return static_cast<long>(getpid()); }

int creer_dossier(const char* chemin) { return mkdir(chemin, 0777) == 0 ? 1 : 0; }

const char* lire_env(const char* nom) { return getenv(nom); }

int ecrire_env(const char* nom, const char* valeur) { return setenv(nom, valeur, 1) == 0 ? 1 : 0; }

int effacer_env(const char* nom) { return unsetenv(nom) == 0 ? 1 : 0; }

double horloge()
{
    timespec t;
    // The origin of this clock is arbitrary, so only differences between two readings mean
    // anything.
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void dormir_ms(int ms)
{
    // nanosleep would refuse a negative time; zero or less just yields the processor.
    if (ms <= 0) {
        sched_yield();
        return;
    }
    timespec t{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep writes the time left back into t, so a sleep cut short by a signal goes on with
    // the remainder.
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

namespace {
// Carries both values through pthread_create, which hands the new thread a single pointer.
struct Depart {
    unsigned (*fn)(void*);
    void* arg;
};

void* trampoline(void* p)
{
    // Copied and freed before the call, so the block is released even if fn never returns.
    Depart d = *static_cast<Depart*>(p);
    delete static_cast<Depart*>(p);
    d.fn(d.arg);
    return nullptr;
}
}  // namespace

int lancer_thread(unsigned (*fn)(void*), void* arg)
{
    // On the heap because this function may return before the new thread reads it. Once
    // pthread_create succeeds, trampoline owns the block.
    auto* d = new Depart{fn, arg};
    pthread_t t;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // The emulated machines' module threads keep large locals; match Windows' default generously.
    pthread_attr_setstacksize(&attr, 8u << 20);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    int r = pthread_create(&t, &attr, trampoline, d);
    pthread_attr_destroy(&attr);
    if (r != 0) {
        delete d;
        return 0;
    }
    return 1;
}

static_assert(sizeof(pthread_mutex_t) <= 64, "Verrou storage too small");
static_assert(sizeof(sem_t) <= 64, "Semaphore storage too small");

Verrou::Verrou() { pthread_mutex_init(reinterpret_cast<pthread_mutex_t*>(etat_), nullptr); }
Verrou::~Verrou() { pthread_mutex_destroy(reinterpret_cast<pthread_mutex_t*>(etat_)); }
void Verrou::prendre() { pthread_mutex_lock(reinterpret_cast<pthread_mutex_t*>(etat_)); }
void Verrou::rendre() { pthread_mutex_unlock(reinterpret_cast<pthread_mutex_t*>(etat_)); }

// sem_init has no upper bound to set, so maximum has no effect here. The 0 keeps the semaphore
// private to this process.
Semaphore::Semaphore(long initial, long /*maximum*/)
{
    sem_init(reinterpret_cast<sem_t*>(etat_), 0, static_cast<unsigned>(initial));
}
Semaphore::~Semaphore() { sem_destroy(reinterpret_cast<sem_t*>(etat_)); }
void Semaphore::attendre()
{
    // A signal handler can interrupt the wait without a unit having been taken, hence the retry.
    while (sem_wait(reinterpret_cast<sem_t*>(etat_)) != 0 && errno == EINTR) {
    }
}
int Semaphore::attendre_ms(int ms)
{
    if (ms < 0) ms = 0;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 30)
    // Monotonic, so that a change of the wall clock does not stretch the wait.
    const clockid_t horloge_attente = CLOCK_MONOTONIC;
#else
    // sem_timedwait measures its deadline on the realtime clock, so the deadline must be computed
    // from that clock.
    const clockid_t horloge_attente = CLOCK_REALTIME;
#endif
    // The deadline is absolute and computed once, so retries after a signal do not lengthen the
    // wait.
    timespec t;
    clock_gettime(horloge_attente, &t);
    t.tv_sec += ms / 1000;
    t.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    // tv_nsec must stay below one second. With 900,000,000 ns on the clock and ms = 250 the sum is
    // 1,150,000,000, which becomes one more second and 150,000,000 ns.
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
    for (;;) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 30)
        if (sem_clockwait(reinterpret_cast<sem_t*>(etat_), horloge_attente, &t) == 0) return 1;
#else
        if (sem_timedwait(reinterpret_cast<sem_t*>(etat_), &t) == 0) return 1;
#endif
        if (errno != EINTR) return 0;
    }
}
void Semaphore::liberer() { sem_post(reinterpret_cast<sem_t*>(etat_)); }

int creer_tube(FILE** lecture, FILE** ecriture)
{
    int fd[2];
    if (pipe2(fd, O_CLOEXEC) != 0) return 0;
#ifdef F_SETPIPE_SZ
    // Only a request: if it is refused, the pipe keeps its default size.
    fcntl(fd[1], F_SETPIPE_SZ, 65536);
#endif
    FILE* l = fdopen(fd[0], "rb");
    FILE* e = fdopen(fd[1], "wb");
    if (!l || !e) {
        // A stream owns its descriptor once fdopen succeeds, so each end is closed either through
        // the stream or directly, not both.
        if (l) fclose(l); else close(fd[0]);
        if (e) fclose(e); else close(fd[1]);
        return 0;
    }
    *lecture = l;
    *ecriture = e;
    return 1;
}

void heure_locale(int* heure, int* minute, int* seconde)
{
    time_t t = time(nullptr);
    tm local;
    localtime_r(&t, &local);
    *heure = local.tm_hour;
    *minute = local.tm_min;
    *seconde = local.tm_sec;
}

namespace {
GestionnairePlantage gestionnaire_plantage = nullptr;
long decalage_utc = 0;  // seconds east of UTC, fixed when the hook is installed

uint32_t code_de_signal(int sig)
{
    switch (sig) {
    case SIGSEGV: return 0xC0000005u;  // access violation
    case SIGBUS: return 0xC0000005u;
    case SIGILL: return 0xC000001Du;   // illegal instruction
    case SIGFPE: return 0xC0000094u;   // integer divide by zero
    case SIGABRT: return 0x40000015u;  // fatal application exit
    default: return 0xE0000000u | static_cast<uint32_t>(sig);
    }
}

void sur_signal(int sig, siginfo_t* info, void* contexte)
{
    InfoPlantage ip{};
    ip.code = code_de_signal(sig);
    ip.adresse = nullptr;
#if defined(__x86_64__) && defined(REG_RIP)
    if (contexte) ip.adresse = reinterpret_cast<void*>(static_cast<ucontext_t*>(contexte)->uc_mcontext.gregs[REG_RIP]);
#else
    (void)contexte;
#endif
    if (sig == SIGSEGV || sig == SIGBUS) {
        ip.nb_parametres = 2;
#if defined(__x86_64__) && defined(REG_ERR)
        // Bit 1 of the page-fault error code tells a write.
        ip.parametres[0] = contexte ? ((static_cast<ucontext_t*>(contexte)->uc_mcontext.gregs[REG_ERR] & 2) ? 1 : 0) : 0;
#endif
        ip.parametres[1] = reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr);
    }
    GestionnairePlantage g = gestionnaire_plantage;
    if (g) g(ip);
    // Default handling: the signal is delivered again with its default action.
    signal(sig, SIG_DFL);
    // The signal is blocked while its handler runs, so this one stays pending and takes effect
    // when sur_signal returns.
    raise(sig);
}
}  // namespace

void installer_filtre_plantage(GestionnairePlantage gestionnaire)
{
    time_t t = time(nullptr);
    tm local;
    localtime_r(&t, &local);
    // Taken now because localtime_r may lock or allocate, which heure_signal must not do inside a
    // crash.
    decalage_utc = local.tm_gmtoff;
    gestionnaire_plantage = gestionnaire;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = sur_signal;
    // SA_ONSTACK runs the handler on the alternate stack; after a stack overflow the normal one
    // has no room left for it.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    const int signaux[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
    for (int sig : signaux) sigaction(sig, &sa, nullptr);
}

void garantir_pile(unsigned long octets)
{
    // Mapped, not taken from the heap: the address sanitizer unmaps a thread's
    // alternate stack when the thread ends. Otherwise it stays for the process.
    stack_t pile;
    pile.ss_size = octets < static_cast<unsigned long>(SIGSTKSZ) ? SIGSTKSZ : octets;
    void* p = mmap(nullptr, pile.ss_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    pile.ss_sp = p;
    pile.ss_flags = 0;
    sigaltstack(&pile, nullptr);
}

void ecrire_brut_signal(const char* chemin, const char* texte, size_t n)
{
    int fd = open(chemin, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;
    while (n > 0) {
        ssize_t w = write(fd, texte, n);
        // A write may accept fewer bytes than asked, so the loop goes on with the rest; an error
        // ends it silently.
        if (w <= 0) break;
        texte += w;
        n -= static_cast<size_t>(w);
    }
    close(fd);
}

void heure_signal(int* heure, int* minute, int* seconde)
{
    long t = static_cast<long>(time(nullptr)) + decalage_utc;
    // The second remainder keeps j within 0 to 86399 even for a negative t: -3600 gives 82800,
    // which is 23:00:00.
    long j = ((t % 86400) + 86400) % 86400;
    *heure = static_cast<int>(j / 3600);
    *minute = static_cast<int>(j / 60 % 60);
    *seconde = static_cast<int>(j % 60);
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

// setvbuf must come before any other operation on the stream.
void sans_tampon(FILE* flux) { setvbuf(flux, nullptr, _IONBF, 0); }

}  // namespace plateforme
