// POSIX side of the child processes: fork and execv, no shell.
#include "processus.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace plateforme {

// Finds programs on PATH, starts them with fork and execv, and exchanges text with them over
// pipes. lancer_processus learns of a failed start through a third pipe, which closes by itself at
// a successful execv. processus_vivant looks at a child without reaping it, so its id stays
// reserved until tuer_processus. Every successful start therefore needs that call in the end, even
// if the child has exited by itself, or a zombie remains.
const char SUFFIXE_EXECUTABLE[] = "";
const char SEPARATEURS_CHEMIN[] = "/";

int fichier_executable(const char* chemin)
{
    if (!chemin || !chemin[0]) return 0;
    struct stat st;
    // stat follows symbolic links, so a link to a regular file passes; a directory is refused even
    // though it may carry the execute right.
    if (stat(chemin, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return access(chemin, X_OK) == 0 ? 1 : 0;
}

int trouver_dans_path(const char* nom, char* sortie, size_t taille)
{
    const char* path = getenv("PATH");
    if (!nom || !nom[0] || !path || taille == 0) return 0;
    const char* d = path;
    for (;;) {
        // Splits PATH at the colons: "/usr/bin::/bin" gives /usr/bin, an empty entry and /bin, and
        // the last entry has no colon after it.
        const char* fin = strchr(d, ':');
        size_t n = fin ? static_cast<size_t>(fin - d) : strlen(d);
        // An empty entry means the current directory.
        int w = n == 0 ? snprintf(sortie, taille, "./%s", nom)
                       : snprintf(sortie, taille, "%.*s/%s", static_cast<int>(n), d, nom);
        // A path cut off by the buffer is skipped, since it would name a different file.
        if (w > 0 && static_cast<size_t>(w) < taille && fichier_executable(sortie)) return 1;
        if (!fin) break;
        d = fin + 1;
    }
    sortie[0] = 0;
    return 0;
}

namespace {

// Keeps a descriptor off 0-2, so that the child's dup2 calls cannot clobber it.
int hors_standard(int fd)
{
    if (fd < 0 || fd > 2) return fd;
    // Takes the lowest free descriptor from 3 up and keeps close-on-exec set, which a plain dup
    // would lose.
    int n = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return n;
}

// The -1 makes a second call harmless; the number may by then belong to a file opened by another
// thread.
void fermer(int& fd)
{
    if (fd >= 0) close(fd);
    fd = -1;
}

void fermer_au_dessus(int bas, int haut_exclu)
{
    if (bas >= haut_exclu) return;
#ifdef SYS_close_range
    // The system call includes its upper bound, hence the -1. If the kernel refuses it, the loop
    // below does the work.
    if (syscall(SYS_close_range, static_cast<unsigned>(bas), static_cast<unsigned>(haut_exclu - 1), 0u) == 0) return;
#endif
    for (int fd = bas; fd < haut_exclu; ++fd) close(fd);
}

}  // namespace

int lancer_processus(const char* chemin, const char* const* argv, const char* dossier, FILE** vers_enfant,
                     FILE** depuis_enfant, Processus* p)
{
    if (!chemin || !chemin[0] || !argv || !argv[0] || !vers_enfant || !depuis_enfant || !p) return 0;
    // The child changes directory before execv: a relative path must not depend on it.
    char absolu[4096];
    if (chemin[0] != '/') {
        char ici[4096];
        if (!getcwd(ici, sizeof ici)) return 0;
        int w = snprintf(absolu, sizeof absolu, "%s/%s", ici, chemin);
        if (w <= 0 || static_cast<size_t>(w) >= sizeof absolu) return 0;
    } else {
        int w = snprintf(absolu, sizeof absolu, "%s", chemin);
        if (w <= 0 || static_cast<size_t>(w) >= sizeof absolu) return 0;
    }

    int entree[2] = {-1, -1}, sortie[2] = {-1, -1}, etat[2] = {-1, -1};
    int nul = -1;
    auto tout_fermer = [&] {
        fermer(entree[0]); fermer(entree[1]); fermer(sortie[0]); fermer(sortie[1]);
        fermer(etat[0]); fermer(etat[1]); fermer(nul);
    };
    if (pipe2(entree, O_CLOEXEC) != 0 || pipe2(sortie, O_CLOEXEC) != 0 || pipe2(etat, O_CLOEXEC) != 0) {
        tout_fermer();
        return 0;
    }
    // May fail without stopping the start: nul then stays negative and the child keeps our
    // standard error.
    nul = open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (int* fd : {&entree[0], &entree[1], &sortie[0], &sortie[1], &etat[0], &etat[1], &nul}) *fd = hors_standard(*fd);
    if (entree[0] < 0 || entree[1] < 0 || sortie[0] < 0 || sortie[1] < 0 || etat[0] < 0 || etat[1] < 0) {
        tout_fermer();
        return 0;
    }

    rlimit lim{};
    // Found before the fork, because the child should make only async-signal-safe calls. It bounds
    // the closing loop: a limit of 1024 gives 1024, a higher or infinite one 65536.
    int max_fd = 65536;
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < 65536u)
        max_fd = static_cast<int>(lim.rlim_cur);

    pid_t pid = fork();
    if (pid < 0) {
        tout_fermer();
        return 0;
    }
    if (pid == 0) {
        // Child: only async-signal-safe calls until execv.
        setpgid(0, 0);
        sigset_t vide;
        sigemptyset(&vide);
        // The signal mask survives execv, so signals blocked in the calling thread would stay
        // blocked in the new program.
        sigprocmask(SIG_SETMASK, &vide, nullptr);
        struct sigaction defaut;
        memset(&defaut, 0, sizeof defaut);
        defaut.sa_handler = SIG_DFL;
        // Ignored signals also stay ignored across execv, so they are put back to default; SIGKILL
        // and SIGSTOP cannot be changed.
        for (int sig = 1; sig < 32; ++sig)
            if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &defaut, nullptr);
        // Copies made by dup2 do not have close-on-exec set, so 0, 1 and 2 survive execv while the
        // originals close.
        if (dup2(entree[0], 0) < 0 || dup2(sortie[1], 1) < 0 || (nul >= 0 ? dup2(nul, 2) : 0) < 0) _exit(127);
        // Two ranges leave out etat[1], still needed to report errno: if it is 8, this closes 3 to
        // 7 and the next call starts at 9.
        fermer_au_dessus(3, etat[1]);
        fermer_au_dessus(etat[1] + 1, max_fd);
        int err = 0;
        if (dossier && dossier[0] && chdir(dossier) != 0) {
            err = errno;
        } else {
            execv(absolu, const_cast<char* const*>(argv));
            err = errno;
        }
        ssize_t ignore = write(etat[1], &err, sizeof err);
        (void)ignore;
        _exit(127);
    }
    setpgid(pid, pid);  // also here, so the group exists whichever side runs first
    // Our copies of the child's ends must go. With sortie[1] open its output would not reach end
    // of file, and with etat[1] open the read below would not end after a successful execv.
    fermer(entree[0]);
    fermer(sortie[1]);
    fermer(etat[1]);
    fermer(nul);
    // The status pipe closes at a successful execv; an errno comes back otherwise.
    int err = 0;
    ssize_t n;
    do {
        n = read(etat[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    fermer(etat[0]);
    // Zero bytes means end of file, so execv succeeded. Otherwise the child is on its way to _exit
    // and only needs reaping.
    if (n != 0) {
        int st;
        while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
        tout_fermer();
        return 0;
    }
    FILE* v = fdopen(entree[1], "wb");
    // The stream now owns the descriptor; -1 keeps tout_fermer from closing it a second time.
    if (v) entree[1] = -1;
    FILE* d = fdopen(sortie[0], "rb");
    if (d) sortie[0] = -1;
    if (!v || !d) {
        if (v) fclose(v);
        if (d) fclose(d);
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        int st;
        while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
        tout_fermer();
        return 0;
    }
    // Filled in only once nothing can fail any more, so a failed start leaves *p and the two
    // stream pointers untouched.
    p->id = pid;
    p->poignee = 0;
    p->groupe = pid;
    p->actif = 1;
    *vers_enfant = v;
    *depuis_enfant = d;
    return 1;
}

namespace {

// Runs one stdio operation on a pipe with SIGPIPE blocked on this thread; a
// SIGPIPE it raised is taken back before the mask is restored.
template <class Op>
int sans_sigpipe(Op op)
{
    sigset_t tuyau, ancien, attente;
    sigemptyset(&tuyau);
    sigaddset(&tuyau, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &tuyau, &ancien);
    sigemptyset(&attente);
    sigpending(&attente);
    // A SIGPIPE that was pending before the operation is not ours and must stay pending.
    int deja = sigismember(&attente, SIGPIPE);
    int ok = op();
    if (!deja) {
        sigemptyset(&attente);
        sigpending(&attente);
        if (sigismember(&attente, SIGPIPE)) {
            timespec zero{0, 0};
            // The zero time-out takes the pending signal without waiting.
            while (sigtimedwait(&tuyau, nullptr, &zero) < 0 && errno == EINTR) {
            }
        }
    }
    pthread_sigmask(SIG_SETMASK, &ancien, nullptr);
    return ok ? 1 : 0;
}

}  // namespace

int ecrire_vers_enfant(FILE* vers_enfant, const char* texte)
{
    if (!vers_enfant || !texte) return 0;
    // fputs may only fill the buffer, so a closed pipe often shows up at fflush. ferror also
    // reports an error left by an earlier write.
    return sans_sigpipe([&] { return fputs(texte, vers_enfant) >= 0 && fflush(vers_enfant) == 0 && !ferror(vers_enfant); });
}

void fermer_vers_enfant(FILE* vers_enfant)
{
    if (!vers_enfant) return;
    sans_sigpipe([&] {
        // fclose flushes what is still buffered, so it can raise SIGPIPE too.
        fclose(vers_enfant);
        return 1;
    });
}

void tuer_processus(Processus* p)
{
    if (!p || !p->actif) return;
    pid_t pid = static_cast<pid_t>(p->id);
    // The leader is not reaped yet, so its group id cannot belong to anyone else.
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    int st;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    p->actif = 0;
}

int processus_vivant(Processus* p)
{
    if (!p || !p->actif) return 0;
    siginfo_t info;
    memset(&info, 0, sizeof info);
    // WNOWAIT leaves an ended child as a zombie until tuer_processus reaps it.
    if (waitid(P_PID, static_cast<id_t>(p->id), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return 0;
    // With WNOHANG and no ended child si_pid stays at the 0 set above; otherwise it holds the
    // child's id.
    return info.si_pid == 0 ? 1 : 0;
}

// Zero and negative ids are refused because kill would take them as process groups, or -1 as every
// process it may signal.
int tuer_par_id(long id) { return id > 0 && kill(static_cast<pid_t>(id), SIGKILL) == 0 ? 1 : 0; }

// Signal 0 delivers nothing; kill then only checks the target.
int processus_existe(long id) { return id > 0 && kill(static_cast<pid_t>(id), 0) == 0 ? 1 : 0; }

}  // namespace plateforme
