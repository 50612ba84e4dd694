// Drives the Forte A module like the front end does: fa_main on a thread of
// its own, two pipes, lines read back with a time-out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "forte_a.h"

namespace fa_aide {

class Canal {
public:
    // Starts the module once per process; the journal goes to journal.
    // Returns once the module has read its environment and answered "uci".
    static Canal& instance(const char* journal) {
        static Canal c(journal);
        static const bool pret = [] {
            c.envoyer("uci");
            return !c.attendre("uciok", 30).empty();
        }();
        (void)pret;
        return c;
    }

    void envoyer(const std::string& ligne) {
        std::fputs(ligne.c_str(), ecrivain_);
        std::fputc('\n', ecrivain_);
        std::fflush(ecrivain_);
    }

    // The next line beginning with prefixe, the lines before it in sautees;
    // empty when none comes within secondes.
    std::string attendre(const std::string& prefixe, double secondes, std::string* sautees = nullptr) {
        const auto fin = std::chrono::steady_clock::now() + std::chrono::duration<double>(secondes);
        std::unique_lock<std::mutex> verrou(m_);
        for (;;) {
            while (!lignes_.empty()) {
                std::string l = lignes_.front();
                lignes_.pop_front();
                if (l.rfind(prefixe, 0) == 0) return l;
                if (sautees) *sautees += l + "\n";
            }
            if (cv_.wait_until(verrou, fin) == std::cv_status::timeout && lignes_.empty()) return "";
        }
    }

    // Lines already received, without waiting.
    std::string vider() {
        std::lock_guard<std::mutex> verrou(m_);
        std::string s;
        for (auto& l : lignes_) s += l + "\n";
        lignes_.clear();
        return s;
    }

private:
    explicit Canal(const char* journal) {
        plateforme::ecrire_env("FA_JOURNAL", journal);
        FILE* lecture_module = nullptr;
        FILE* ecriture_module = nullptr;
        plateforme::creer_tube(&lecture_module, &ecrivain_);
        plateforme::creer_tube(&lecteur_, &ecriture_module);
        forte_a::flux_entree = lecture_module;
        forte_a::flux_sortie = ecriture_module;
        std::thread([] {
            static char nom[] = "talmere";
            static char* argv[] = {nom, nullptr};
            forte_a::fa_main(1, argv);
        }).detach();
        std::thread([this] {
            char b[8192];
            while (std::fgets(b, sizeof b, lecteur_)) {
                std::string l(b);
                while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
                std::lock_guard<std::mutex> verrou(m_);
                lignes_.push_back(l);
                cv_.notify_all();
            }
        }).detach();
    }

    FILE* ecrivain_ = nullptr;
    FILE* lecteur_ = nullptr;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::string> lignes_;
};

}  // namespace fa_aide
