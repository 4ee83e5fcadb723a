/*
 * Turns signals into a Qt signal through a socket pair. The handler writes the signal number to
 * one end, and a notifier on the other end reads it on the main thread and emits Requested.
 */
#include "SignalExit.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// File-scope so that the static handler can reach the pair; -1 means not open.
int pipeEnds[2] = {-1, -1};
}

SignalExit::SignalExit(QObject* parent) : QObject(parent)
{
    // If the pair cannot be made, no handler is installed and both signals keep their default
    // action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeEnds) != 0) return;
    notifier_ = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        unsigned char number = 0;
        if (::read(pipeEnds[1], &number, 1) == 1) emit Requested(number);
    });
    struct sigaction action {};
    action.sa_handler = &SignalExit::Handler;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// Default actions come back before the ends are closed, so a late signal is not handled by writing
// to a closed end.
SignalExit::~SignalExit()
{
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    for (int& end : pipeEnds) {
        if (end >= 0) ::close(end);
        end = -1;
    }
}

void SignalExit::Handler(int signalNumber)
{
    // Only what is safe in a signal handler: one write.
    if (pipeEnds[0] < 0) return;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[0], &number, 1);
}
