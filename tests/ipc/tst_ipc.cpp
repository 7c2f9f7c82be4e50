// What crosses to a helper: frames arrive whole and in order however the
// bytes are cut, a length that is no frame's is refused, and every field of
// the restore's job and report makes the journey (a field left out of the one
// list already fails to compile, where the list is counted against the type).
// And the edges of the boundary: the shared block keeps its size, a helper
// knows its program only from a well-formed --parent=, a helper is spawned
// from the main thread only, and with the program's descriptors 0-2 closed it
// still gets exactly what it is handed; closed ones are opened on /dev/null.
#include "ipc/Frames.h"
#include "ipc/ParentDeath.h"
#include "ipc/SharedBlock.h"
#include "ipc/Spawn.h"
#include "ipc/StandardDescriptors.h"
#include "ipc/Wire.h"
#include "restore-protocol/RestoreProtocol.h"

#include <QTest>

#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Runs body in a child process with descriptors 0, 1 and 2 closed, and
// returns what it wrote (on a pipe made before they were closed).
template <typename Body> std::string InChildWithoutStandardDescriptors(Body body)
{
    int result[2];
    if (::pipe2(result, O_CLOEXEC) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        for (const int fd : {0, 1, 2})
            ::close(fd);
        const std::string said = body();
        [[maybe_unused]] const ssize_t written = ::write(result[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(result[1]);
    std::string said;
    char buffer[512];
    for (ssize_t got; (got = ::read(result[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(got));
    ::close(result[0]);
    ::waitpid(child, nullptr, 0);
    return said;
}

std::string ReadAll(int fd)
{
    std::string bytes;
    char buffer[512];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(got));
    return bytes;
}

} // namespace

class TestIpc : public QObject
{
    Q_OBJECT

private slots:
    void framesArriveWholeWhateverTheCuts()
    {
        const std::string big(1 << 20, 'x');
        std::string stream;
        int ends[2];
        QVERIFY(::pipe(ends) == 0);
        bool written = true;
        std::thread writer([&] {
            for (const std::string& message :
                 {std::string("first"), big, std::string(), std::string("last")})
                written = ipc::WriteFrame(ends[1], message) && written;
            ::close(ends[1]);
        });
        char buffer[7777];
        for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
            stream.append(buffer, std::size_t(got));
        ::close(ends[0]);
        writer.join();
        QVERIFY(written);

        // Fed to the splitter in pieces of every awkward size.
        for (const std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(4096)}) {
            ipc::FrameSplitter splitter;
            std::vector<std::string> messages;
            for (std::size_t at = 0; at < stream.size(); at += piece) {
                splitter.Append(std::string_view(stream).substr(at, piece));
                while (std::optional<std::string> message = splitter.Next())
                    messages.push_back(*message);
            }
            QCOMPARE(messages.size(), std::size_t(4));
            QCOMPARE(messages[0], std::string("first"));
            QCOMPARE(messages[1].size(), big.size());
            QVERIFY(messages[2].empty());
            QCOMPARE(messages[3], std::string("last"));
            QVERIFY(!splitter.HasPartial());
        }
    }

    void aLengthThatIsNoFramesIsRefused()
    {
        ipc::FrameSplitter splitter;
        const std::uint32_t huge = ipc::kMaxFrame + 1;
        splitter.Append(std::string_view(reinterpret_cast<const char*>(&huge), sizeof huge));
        QVERIFY(!splitter.Next());
        QVERIFY(splitter.Broken());
    }

    void reportAndJobMakeTheJourney()
    {
        REPLACE_REPORT report;
        report.sourcePath = "C:\\windows\\repair\\autoexec.nt";
        report.targetPath = "C:\\windows\\system32\\autoexec.nt";
        report.sourceHostPath = "/p/drive_c/windows/repair/autoexec.nt";
        report.targetHostPath = "/p/drive_c/windows/system32/autoexec.nt";
        report.step = ReplaceStep::FlushFolder;
        report.stop = ReplaceStop::ProcessEnded;
        report.sourceProblem = SourceProblem::Socket;
        report.readSide = true;
        report.lastError = ERROR_DISK_FULL;
        report.posixError = ENOSPC;
        report.target = TargetState::NotKnownYet;
        report.targetExisted = true;
        report.readOnlyRecorded = true;
        report.owner = 65534;
        report.stagePath = "/p/.~qdr-0123456789abcdef.tmp";
        report.leftBehind = {"/p/a", std::string("/p/\xff\n", 5)};
        report.finished = true;
        report.processEnd = 9;
        QVERIFY(report != REPLACE_REPORT{});
        QCOMPARE(DecodeReport(EncodeReport(report)), std::optional(report));

        const RestoreJob job{RestoreJob::Kind::CleanUp, "/p", "C:\\a", "C:\\b", 1, 42, 4242, "/s"};
        QCOMPARE(DecodeJob(EncodeJob(job)), std::optional(job));
    }

    // Cut short or with bytes over, a message is not read as anything.
    void aDamagedMessageIsRefused()
    {
        const std::string bytes =
            EncodeJob({RestoreJob::Kind::Restore, "/p", "a", "b", 1, 0, 0, {}});
        QVERIFY(!DecodeJob(bytes.substr(0, bytes.size() - 1)));
        QVERIFY(!DecodeJob(bytes + "x"));
        QVERIFY(!DecodeReport(bytes));
    }

    // A helper started by hand or by another program has nobody to serve.
    void theParentIsTakenOnlyWhenWellFormed_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("parent");
        QTest::newRow("given") << QStringList{"--parent=4242"} << 4242;
        QTest::newRow("among others") << QStringList{"--fault=x", "--parent=77"} << 77;
        QTest::newRow("missing") << QStringList{} << -1;
        QTest::newRow("empty") << QStringList{"--parent="} << -1;
        QTest::newRow("not a number") << QStringList{"--parent=abc"} << -1;
        QTest::newRow("trailing bytes") << QStringList{"--parent=12x"} << -1;
        QTest::newRow("negative") << QStringList{"--parent=-5"} << -1;
        QTest::newRow("signed") << QStringList{"--parent=+5"} << -1;
        QTest::newRow("init") << QStringList{"--parent=1"} << -1;
        QTest::newRow("too large") << QStringList{"--parent=99999999999999999999"} << -1;
        QTest::newRow("twice") << QStringList{"--parent=10", "--parent=11"} << -1;
    }
    void theParentIsTakenOnlyWhenWellFormed()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, parent);
        std::vector<QByteArray> bytes{"helper"};
        for (const QString& argument : arguments)
            bytes.push_back(argument.toUtf8());
        std::vector<char*> argv;
        for (QByteArray& argument : bytes)
            argv.push_back(argument.data());
        QCOMPARE(ipc::ParentFromArguments(int(argv.size()), argv.data()), pid_t(parent));
    }

    // A helper that shrank the block would end the program with SIGBUS.
    void theSharedBlockKeepsItsSize()
    {
        std::error_code error;
        ipc::SharedBlock block = ipc::SharedBlock::Create(4096, error);
        QVERIFY2(block, error.message().c_str());
        QCOMPARE(::ftruncate(block.Fd(), 0), -1);
        QCOMPARE(errno, EPERM);
        QCOMPARE(::ftruncate(block.Fd(), 8192), -1);
        const int seals = ::fcntl(block.Fd(), F_GET_SEALS);
        QCOMPARE(seals & (F_SEAL_SHRINK | F_SEAL_GROW), F_SEAL_SHRINK | F_SEAL_GROW);
    }

    // The helper's parent-death signal follows the thread that spawned it.
    void helpersAreSpawnedFromTheMainThreadOnly()
    {
        ipc::SpawnedHelper helper;
        std::error_code error;
        std::thread([&] { helper = ipc::SpawnHelper({"/bin/true"}, -1, error); }).join();
        QCOMPARE(helper.pid, pid_t(-1));
        QCOMPARE(error, std::make_error_code(std::errc::operation_not_permitted));
    }

    // Spawned by a process whose descriptors 0-2 are closed (the shared
    // block then is descriptor 0), the helper still gets its job on 0, its
    // reports go out on 1, the block is its 3, and it has no standard error.
    void aSpawnWithoutStandardDescriptorsHandsOnlyWhatItShould()
    {
        const std::string said = InChildWithoutStandardDescriptors([]() -> std::string {
            const int shared = ::memfd_create("spawn-test", MFD_CLOEXEC);
            if (shared != 0)
                return "the block is not descriptor 0";
            std::error_code error;
            const ipc::SpawnedHelper helper = ipc::SpawnHelper(
                {"/bin/sh", "-c",
                 "read job; echo \"$job\"; readlink /proc/$$/fd/3; "
                 "[ -e /proc/$$/fd/2 ] && echo 'standard error: open' || echo 'standard error: "
                 "closed'"},
                shared, error);
            if (helper.pid < 0)
                return "not started: " + error.message();
            [[maybe_unused]] const ssize_t sent = ::write(helper.jobs, "the job\n", 8);
            const std::string reports = ReadAll(helper.reports);
            ::waitpid(helper.pid, nullptr, 0);
            return reports;
        });
        QCOMPARE(said,
                 std::string("the job\n/memfd:spawn-test (deleted)\nstandard error: closed\n"));
    }

    // Each of 0, 1 and 2 that is closed is opened on /dev/null; those open stay.
    void closedStandardDescriptorsAreOpenedOnDevNull()
    {
        const std::string said = InChildWithoutStandardDescriptors([]() -> std::string {
            // 1 open on something else first: it stays as it is.
            if (::memfd_create("kept", 0) != 0 || ::dup2(0, 1) != 1 || ::close(0) != 0)
                return "set-up failed";
            const std::optional<std::bitset<3>> closed = ipc::OpenClosedStandardDescriptors();
            if (!closed)
                return "refused";
            if (closed->to_string() != "101")
                return "closed: " + closed->to_string();
            struct ::stat null {
            };
            ::stat("/dev/null", &null);
            std::string said;
            for (const int fd : {0, 1, 2}) {
                struct ::stat st {
                };
                const bool onNull =
                    ::fstat(fd, &st) == 0 && st.st_rdev == null.st_rdev && S_ISCHR(st.st_mode);
                const int mode = ::fcntl(fd, F_GETFL) & O_ACCMODE;
                said += std::to_string(fd) + (onNull ? " null" : " kept") +
                        (mode == O_RDONLY   ? " r"
                         : mode == O_WRONLY ? " w"
                                            : " rw") +
                        ';';
            }
            return said;
        });
        QCOMPARE(said, std::string("0 null r;1 kept rw;2 null w;"));
    }
};

QTEST_APPLESS_MAIN(TestIpc)
#include "tst_ipc.moc"
