// A remote-control client written from docs/REMOTE.md alone, with nothing of
// the program's own code: it finds the running program's socket, sends each
// argument as one command and prints each answer on a line of its own.
//
//   klsremote [--socket PATH] COMMAND...
//
// Exit status 0 when every command was answered, 1 otherwise.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Speaks a binary request-and-answer protocol over one Unix stream socket. The path comes from
// --socket or from findSocket(), and main() connects to it once. For each argument it builds a
// frame with put(), sends it with writeAll() and waits in readAll() for the 8-byte answer before
// the next one goes out, so answers need no matching to commands. The first command left without
// an answer ends the run.
std::string findSocket()
{
    std::string folder;
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        folder = std::string(runtime) + "/klarisonic/";
    else
        folder = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/klarisonic-" +
                 std::to_string(getuid()) + "/";
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return {};
    std::string found;
    const std::string prefix = "KlarisonicMainWindow.";
    // The first match in directory order wins, so with several sockets present the choice is
    // arbitrary and --socket has to name the one meant.
    while (dirent *entry = readdir(dir))
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) {
            found = folder + entry->d_name;
            break;
        }
    closedir(dir);
    return found;
}

// Appends the low Bytes bytes of Value, lowest first, whatever the machine's byte order: 300 in 4
// bytes becomes 2C 01 00 00.
void put(std::string &Frame, uint64_t Value, int Bytes)
{
    for (int i = 0; i < Bytes; ++i)
        Frame.push_back(char((Value >> (8 * i)) & 0xFF));
}

bool writeAll(int Fd, const std::string &Bytes)
{
    size_t done = 0;
    while (done < Bytes.size()) {
        // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
        // connection into an error return instead of a SIGPIPE that would end the process.
        const ssize_t n = send(Fd, Bytes.data() + done, Bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool readAll(int Fd, unsigned char *Into, size_t Size)
{
    size_t done = 0;
    while (done < Size) {
        const ssize_t n = recv(Fd, Into + done, Size - done, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // 0 means the other side has closed the connection; a receive timeout arrives as -1.
        // Either way the answer is incomplete.
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    int first = 1;
    std::string path;
    if (argc > 2 && std::strcmp(argv[1], "--socket") == 0) {
        path = argv[2];
        first = 3;
    } else {
        path = findSocket();
    }
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // An equal length is refused too, because the zeroed address must keep one byte for the
    // terminating NUL.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        std::fprintf(stderr, "klsremote: no running program found\n");
        return 1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        std::fprintf(stderr, "klsremote: %s: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    // A program that never answers is given up on.
    timeval limit {60, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    for (int i = first; i < argc; ++i) {
        const std::string text = argv[i];
        std::string frame;
        // The 32 are the fixed fields that follow: 4 + 8 + 8 + 8 + 4. A four-letter command writes
        // 36 here and makes a frame of 40 bytes.
        put(frame, 32 + text.size(), 4); // the length of the rest
        put(frame, 3, 4);                 // copy-data
        // The length 8 keeps the four NULs, which a plain conversion of the literal would drop,
        // shifting the later fields.
        frame += std::string("klsr\0\0\0\0", 8);
        put(frame, 0, 8);
        put(frame, 0, 8);
        put(frame, text.size(), 4);
        frame += text;
        unsigned char answer[8];
        if (!writeAll(fd, frame) || !readAll(fd, answer, sizeof answer)) {
            std::fprintf(stderr, "klsremote: %s: no answer\n", argv[i]);
            close(fd);
            return 1;
        }
        uint64_t value = 0;
        // The lowest byte comes first, so building starts at the last one. Eight FF bytes print as
        // -1 after the signed cast.
        for (int b = 7; b >= 0; --b)
            value = value << 8 | answer[b];
        std::printf("%lld\n", static_cast<long long>(value));
        // Lets a reader on a pipe see each answer before the next command is sent.
        std::fflush(stdout);
    }
    close(fd);
    return 0;
}
