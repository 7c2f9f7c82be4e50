// What crosses to a helper: frames arrive whole and in order however the
// bytes are cut, a length that is no frame's is refused, and every field of
// the restore's job and report makes the journey (a field left out of the one
// list already fails to compile, where the list is counted against the type).
#include "ipc/Frames.h"
#include "ipc/Wire.h"
#include "restore-protocol/RestoreProtocol.h"

#include <QTest>

#include <thread>

#include <unistd.h>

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

        const RestoreJob job{RestoreJob::Kind::CleanUp, "/p", "C:\\a", "C:\\b", 1, 42, 4242};
        QCOMPARE(DecodeJob(EncodeJob(job)), std::optional(job));
    }

    // Cut short or with bytes over, a message is not read as anything.
    void aDamagedMessageIsRefused()
    {
        const std::string bytes = EncodeJob({RestoreJob::Kind::Restore, "/p", "a", "b", 1, 0, 0});
        QVERIFY(!DecodeJob(bytes.substr(0, bytes.size() - 1)));
        QVERIFY(!DecodeJob(bytes + "x"));
        QVERIFY(!DecodeReport(bytes));
    }
};

QTEST_APPLESS_MAIN(TestIpc)
#include "tst_ipc.moc"
