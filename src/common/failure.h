// An operation that cannot go on: raised where it stops, beside the Refusal of a request. The
// shell logs the reason (unless the log holds it already) and ends the process with exit code 1;
// what the operation changed before it stopped is in the log.
#pragma once

#include <stdexcept>
#include <string>

inline constexpr int kExitFailed = 1;

class Failure : public std::runtime_error {
  public:
    explicit Failure(const std::string& reason) : std::runtime_error(reason) {}
    // A failure whose reason the log holds already: the shell adds nothing to it.
    static Failure Logged(const std::string& reason) {
        Failure failure(reason);
        failure.logged_ = true;
        return failure;
    }
    bool IsLogged() const { return logged_; }

  private:
    bool logged_ = false;
};
