// One run of the game for the end-to-end display tests: the game executable started in a
// scratch home on the test display, its window found by its process, keys and clicks sent
// through xdotool, the log waited on, the exit collected. Include it only in display tests
// of targets that define RUTMOOR_GAME_EXE.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testsupport/testsupport.h"

struct GameRun {
    TempDir home;
    pid_t pid = -1;
    std::string out_path = home.at("stdout.txt");   // the game's standard output
    std::string window;                             // xdotool's id of the game window

    // Starts the game with args after writing config as its "@config", and waits for the
    // window and the first frame.
    void start(const std::vector<std::string> &args, const std::string &config) {
        home.write("Rutmoor/config", config);
        pid = fork();
        if (pid == 0) {
            setenv("XDG_DATA_HOME", home.path.c_str(), 1);
            unsetenv("QZ_HOME");
            unsetenv("KOBU_LOGFILE");
            if (!freopen(out_path.c_str(), "w", stdout))
                _exit(126);
            std::string exe = RUTMOOR_GAME_EXE;
            std::vector<std::string> copy = args;
            std::vector<char *> argv = {exe.data()};
            for (std::string &a : copy)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        for (int i = 0; i < 200 && window.empty(); i++) {
            usleep(50000);
            window = command("xdotool search --pid " + std::to_string(pid) + " --name Rutmoor");
            window = window.substr(0, window.find('\n'));
        }
        ASSERT_FALSE(window.empty()) << "no game window";
        ASSERT_NE(log_wait("First frame"), std::string::npos);
    }
    // Runs a shell command line; what it printed (its errors dropped).
    static std::string command(const std::string &line) {
        std::string text;
        FILE *p = popen((line + " 2>/dev/null").c_str(), "r");
        if (!p)
            return text;
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            text.append(buffer, n);
        pclose(p);
        return text;
    }
    // Key presses by xdotool's names, each followed by a pause for the game to take it.
    void keys(const std::vector<const char *> &names, int pause_us = 120000) {
        for (const char *name : names) {
            command("xdotool key --window " + window + " " + name);
            usleep(pause_us);
        }
    }
    void key(const char *name) { keys({name}, 150000); }
    // A left click at x, y in the window.
    void click(int x, int y) {
        command("xdotool mousemove --window " + window + " " + std::to_string(x) + " " +
                std::to_string(y));
        usleep(200000);
        command("xdotool click --window " + window + " 1");
        usleep(200000);
    }
    std::string log() const { return read_whole_file(home.at("Rutmoor/lastlog.txt")); }
    std::string out() const { return read_whole_file(out_path); }
    // Waits (10 s at most) until the log holds text after from; the offset just past it, or
    // npos with a test failure.
    size_t log_wait(const std::string &text, size_t from = 0) {
        for (int i = 0; i < 200; i++) {
            size_t at = log().find(text, from);
            if (at != std::string::npos)
                return at + text.size();
            usleep(50000);
        }
        ADD_FAILURE() << "the log never said \"" << text << "\"";
        return std::string::npos;
    }
    // The exit status once the game ends by itself (10 s at most): -1 for a signal, -2 when
    // it is still running.
    int wait_exit() {
        int status = 0;
        for (int i = 0; i < 200; i++) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(50000);
        }
        return -2;
    }
    // Asks the game to end (SIGTERM) and returns its exit status.
    int stop() {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~GameRun() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};
