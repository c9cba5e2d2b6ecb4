// SPDX-License-Identifier: GPL-3.0-or-later
// The accelerator executable as a real child process: its answers to --help and --version, a
// usage error, and a run that serves the PAC file and ends in order on each stop signal.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Child {
    pid_t Pid = -1;
    int Out = -1; // the child's standard output
};

Child Start(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), LUMORA_ACCELERATOR_PATH);
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    int pipeFds[2];
    EXPECT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    Child child;
    EXPECT_EQ(posix_spawn(&child.Pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    child.Out = pipeFds[0];
    return child;
}

std::string ReadLine(int fd)
{
    std::string line;
    char c = 0;
    while (read(fd, &c, 1) == 1 && c != '\n') {
        line += c;
    }
    return line;
}

std::string ReadAll(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

int Wait(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(AcceleratorProcessTest, AnswersHelpAndVersionAndRefusesUnknownOptions)
{
    Child help = Start({"--help"});
    EXPECT_NE(ReadAll(help.Out).find("Usage: Lumora.Accelerator"), std::string::npos);
    EXPECT_EQ(Wait(help.Pid), 0);
    Child version = Start({"--version"});
    EXPECT_TRUE(ReadAll(version.Out).starts_with("Lumora.Accelerator "));
    EXPECT_EQ(Wait(version.Pid), 0);
    Child wrong = Start({"--bogus"});
    EXPECT_EQ(ReadAll(wrong.Out), "");
    EXPECT_EQ(Wait(wrong.Pid), 2);
    Child sniWithoutIntercept = Start({"--rule", "a.test", "--sni", "b.test"});
    EXPECT_EQ(Wait(sniWithoutIntercept.Pid), 2);
    for (Child* child : {&help, &version, &wrong, &sniWithoutIntercept}) {
        close(child->Out);
    }
}

TEST(AcceleratorProcessTest, ServesUntilAStopSignalThenExitsInOrder)
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        Child child = Start({"--proxy-port", "0", "--rule", "example.test"});
        const std::string line = ReadLine(child.Out);
        const std::string prefix = "listening proxy 127.0.0.1:";
        ASSERT_TRUE(line.starts_with(prefix)) << line;
        const int port = std::stoi(line.substr(prefix.size()));

        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const std::string request = "GET /pac HTTP/1.1\r\nHost: x\r\n\r\n";
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        const std::string reply = ReadAll(fd);
        close(fd);
        EXPECT_NE(reply.find("host == \"example.test\""), std::string::npos) << reply;

        kill(child.Pid, signal);
        EXPECT_EQ(Wait(child.Pid), 0);
        close(child.Out);
    }
}

} // namespace
