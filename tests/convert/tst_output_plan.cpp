/*
 * Checks output planning, which turns rows of an input path and an optional source folder into
 * conversion jobs before anything is converted. It covers each row's output path, keeping the
 * folder tree below the source folder, refusals for paths outside that folder or for replacing the
 * input itself, and how rows sharing one output path are marked, refused and gathered into
 * clashes. OutputPlanner.plan handles one row. PlanOutputs handles a list and fills the plan's
 * rows, replacingOriginals and clashes, and jobsToRun leaves out refused rows.
 */
#include "TestPictures.h"

#include "convert/OutputPlan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(kelvara::OutputFormat)
Q_DECLARE_METATYPE(kelvara::ExistingFiles)

using namespace kelvara;
using namespace kelvara::testing;

class OutputPlanTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // "@" stands for the temporary folder.
    QString at(QString text) const { return text.replace(QLatin1Char('@'), m_dir.path()); }

    // Every plan targets 20x10 with the default colour. The output folder is given in the '@'
    // form, so a data row can spell it its own way, with slashes, dots or a link.
    JobSettings settings(const QString& outputFolder, const OutputOptions& options) const {
        return JobSettings{at(outputFolder), 20, 10, RgbColor{}, options};
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // Four inputs all named photo.png sit at different depths, so a flat output folder makes
        // them share one name. The files hold only text, since these tests look at paths. in-link
        // is a link to in, so a folder can be spelled through a link.
        for (const char* folder : {"in/pics/2024/june", "in/other", "out"})
            QVERIFY(QDir().mkpath(m_dir.filePath(QLatin1String(folder))));
        for (const char* file : {"in/photo.png", "in/pics/photo.png", "in/pics/2024/june/photo.png",
                                 "in/other/photo.png"})
            WriteAll(m_dir.filePath(QLatin1String(file)), "a picture");
        QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("in")),
                            m_dir.filePath(QStringLiteral("in-link"))));
    }

    // Each row's output path: its own name, or the chosen format's, in the
    // output folder, below it at the row's place in its folder when the tree
    // is kept.
    void outputPaths_data() {
        // With the tree kept, the part of the input below its source folder is kept under the
        // output folder, so in/pics/2024/june/photo.png with source in/pics goes to out/2024/june.
        // A row with no source folder stays flat even when the tree is kept.
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("sourceFolder");
        QTest::addColumn<OutputFormat>("format");
        QTest::addColumn<bool>("keepFolders");
        QTest::addColumn<QString>("output"); // empty: refused
        QTest::newRow("own name") << "@/in/pics/photo.png" << QString() << OutputFormat::None
                                  << false << "@/out/photo.png";
        QTest::newRow("another format") << "@/in/pics/photo.png" << QString() << OutputFormat::Jpeg
                                        << false << "@/out/photo.jpg";
        QTest::newRow("folder tree off")
            << "@/in/pics/2024/june/photo.png"
            << "@/in/pics" << OutputFormat::None << false << "@/out/photo.png";
        QTest::newRow("folder tree, nested")
            << "@/in/pics/2024/june/photo.png"
            << "@/in/pics" << OutputFormat::None << true << "@/out/2024/june/photo.png";
        // Double and trailing slashes do not change the relative part, and Tiff gives the '.tif'
        // extension.
        QTest::newRow("folder tree, folder given with a slash")
            << "@/in/pics//2024/june/photo.png"
            << "@/in/pics/" << OutputFormat::Tiff << true << "@/out/2024/june/photo.tif";
        QTest::newRow("folder tree, relative folder")
            << "in/pics/2024/photo.png"
            << "in/pics" << OutputFormat::None << true << "@/out/2024/photo.png";
        QTest::newRow("folder tree, in the folder itself")
            << "@/in/pics/photo.png"
            << "@/in/pics" << OutputFormat::None << true << "@/out/photo.png";
        QTest::newRow("folder tree, row named itself")
            << "@/in/pics/2024/june/photo.png" << QString() << OutputFormat::None << true
            << "@/out/photo.png";
        // A row outside its folder, one that leaves it through '..', and one in 'pics-old', which
        // only starts with the text 'pics', are all refused. The check is on whole folders, not
        // text prefixes.
        QTest::newRow("folder tree, row outside its folder")
            << "@/in/other/photo.png"
            << "@/in/pics" << OutputFormat::None << true << QString();
        QTest::newRow("folder tree, dot-dot out of its folder")
            << "@/in/pics/../other/photo.png"
            << "@/in/pics" << OutputFormat::None << true << QString();
        QTest::newRow("folder tree, a folder named like its prefix")
            << "@/in/pics-old/photo.png"
            << "@/in/pics" << OutputFormat::None << true << QString();
    }
    void outputPaths() {
        QFETCH(QString, input);
        QFETCH(QString, sourceFolder);
        QFETCH(OutputFormat, format);
        QFETCH(bool, keepFolders);
        QFETCH(QString, output);
        OutputOptions options;
        options.format = format;
        options.keepFolders = keepFolders;
        // The current folder is changed only around the plan call, so the relative row resolves
        // against the temporary folder. It is restored before any compare can return early on a
        // failure.
        OutputPlanner planner(settings(QStringLiteral("@/out"), options));
        const QString relativeBase = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        const PlannedRow row = planner.plan(OutputRow{at(input), at(sourceFolder)});
        QDir::setCurrent(relativeBase);
        // Refused rows are checked only for their reason. For the others, format None shows up on
        // the job as Png, the input's own format, and outputRoot is set only when the tree is
        // kept.
        if (output.isEmpty()) {
            QVERIFY2(row.refusal.contains(QLatin1String("does not lie inside the folder")),
                     qPrintable(row.refusal));
            return;
        }
        QCOMPARE(row.refusal, QString());
        QCOMPARE(row.job.outputPath, at(output));
        QCOMPARE(row.job.outputRoot, keepFolders ? at(QStringLiteral("@/out")) : QString());
        QCOMPARE(row.job.format, format == OutputFormat::None ? OutputFormat::Png : format);
        QVERIFY(!row.replacesOriginal);
    }

    // A row whose output is its own input is found however the folder is
    // spelled, and refused unless allowed; Skip and Rename never replace it.
    void ownInputAsOutput_data() {
        // The single input is @/in/photo.png, and its own folder is spelled plainly, with a
        // trailing slash, with '..' and '.', and through in-link. Every spelling is found to
        // replace the input. Another format gives another name and no replacement, while naming
        // Png still replaces. inPlace lifts the refusal but the row stays marked, and Skip and
        // Rename never mark it.
        QTest::addColumn<QString>("outputFolder");
        QTest::addColumn<OutputFormat>("format");
        QTest::addColumn<ExistingFiles>("existing");
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<bool>("replacesOriginal");
        QTest::addColumn<bool>("refused");
        const auto replace = ExistingFiles::Replace;
        QTest::newRow("another folder")
            << "@/out" << OutputFormat::None << replace << false << false << false;
        QTest::newRow("its own folder")
            << "@/in" << OutputFormat::None << replace << false << true << true;
        QTest::newRow("its own folder, with a slash")
            << "@/in/" << OutputFormat::None << replace << false << true << true;
        QTest::newRow("its own folder, with dots")
            << "@/in/../in/." << OutputFormat::None << replace << false << true << true;
        QTest::newRow("its own folder through a link")
            << "@/in-link" << OutputFormat::None << replace << false << true << true;
        QTest::newRow("its own folder, allowed")
            << "@/in" << OutputFormat::None << replace << true << true << false;
        QTest::newRow("its own folder, another format")
            << "@/in" << OutputFormat::Jpeg << replace << false << false << false;
        QTest::newRow("its own folder, its own format named")
            << "@/in" << OutputFormat::Png << replace << false << true << true;
        QTest::newRow("its own folder, skip")
            << "@/in" << OutputFormat::None << ExistingFiles::Skip << false << false << false;
        QTest::newRow("its own folder, rename")
            << "@/in" << OutputFormat::None << ExistingFiles::Rename << false << false << false;
    }
    void ownInputAsOutput() {
        QFETCH(QString, outputFolder);
        QFETCH(OutputFormat, format);
        QFETCH(ExistingFiles, existing);
        QFETCH(bool, inPlace);
        QFETCH(bool, replacesOriginal);
        QFETCH(bool, refused);
        OutputOptions options;
        options.format = format;
        options.existing = existing;
        options.inPlace = inPlace;
        const OutputPlan plan =
            PlanOutputs({OutputRow{at(QStringLiteral("@/in/photo.png")), QString()}},
                        settings(outputFolder, options));
        // Index 0 is listed in replacingOriginals exactly when the row is marked, and a refused
        // row yields no job.
        QCOMPARE(plan.rows.size(), size_t(1));
        const PlannedRow& row = plan.rows.front();
        QCOMPARE(row.replacesOriginal, replacesOriginal);
        QCOMPARE(plan.replacingOriginals,
                 replacesOriginal ? std::vector<size_t>{0} : std::vector<size_t>{});
        QCOMPARE(!row.refusal.isEmpty(), refused);
        if (refused)
            QVERIFY2(row.refusal.contains(QLatin1String("is the picture itself")),
                     qPrintable(row.refusal));
        QCOMPARE(plan.jobsToRun().size(), size_t(refused ? 0 : 1));
    }

    // Rows that share an output path: with Replace the later ones are marked
    // and listed (the last one's file remains); with Skip the later ones are
    // refused; with Rename, or with the folder tree kept, nothing clashes.
    void sharedOutputPaths_data() {
        // Rows that reach one path show the chain: with Replace each later row's sameOutputAs
        // points to the row just before it with that path, not to the first, giving -1, 0, 1, 2.
        // 'one file twice' spells one file with '..', and 'two names, one format' turns three
        // extensions into '.jpg'.
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<ExistingFiles>("existing");
        QTest::addColumn<OutputFormat>("format");
        QTest::addColumn<bool>("keepFolders");
        QTest::addColumn<QList<int>>("sameOutputAs"); // -1: none
        QTest::addColumn<QList<int>>("refused");
        QTest::addColumn<QList<int>>("clashRows"); // the rows of the one clash, if any
        const QStringList fromFolders{"@/in/photo.png", "@/in/pics/photo.png",
                                      "@/in/pics/2024/june/photo.png", "@/in/other/photo.png"};
        QTest::newRow("replace") << fromFolders << ExistingFiles::Replace << OutputFormat::None
                                 << false << QList<int>{-1, 0, 1, 2} << QList<int>{}
                                 << QList<int>{0, 1, 2, 3};
        QTest::newRow("skip") << fromFolders << ExistingFiles::Skip << OutputFormat::None << false
                              << QList<int>{-1, 0, 1, 2} << QList<int>{1, 2, 3}
                              << QList<int>{0, 1, 2, 3};
        QTest::newRow("rename") << fromFolders << ExistingFiles::Rename << OutputFormat::None
                                << false << QList<int>{-1, -1, -1, -1} << QList<int>{}
                                << QList<int>{};
        QTest::newRow("folder tree kept")
            << fromFolders << ExistingFiles::Replace << OutputFormat::None << true
            << QList<int>{-1, -1, -1, -1} << QList<int>{} << QList<int>{};
        QTest::newRow("one file twice")
            << QStringList{"@/in/photo.png", "@/in/other/photo.png", "@/in/../in/photo.png"}
            << ExistingFiles::Replace << OutputFormat::None << false << QList<int>{-1, 0, 1}
            << QList<int>{} << QList<int>{0, 1, 2};
        QTest::newRow("two names, one format")
            << QStringList{"@/in/photo.png", "@/in/photo.tiff", "@/in/photo.gif"}
            << ExistingFiles::Replace << OutputFormat::Jpeg << false << QList<int>{-1, 0, 1}
            << QList<int>{} << QList<int>{0, 1, 2};
    }
    void sharedOutputPaths() {
        QFETCH(QStringList, inputs);
        QFETCH(ExistingFiles, existing);
        QFETCH(OutputFormat, format);
        QFETCH(bool, keepFolders);
        QFETCH(QList<int>, sameOutputAs);
        QFETCH(QList<int>, refused);
        QFETCH(QList<int>, clashRows);
        OutputOptions options;
        options.existing = existing;
        options.format = format;
        options.keepFolders = keepFolders;
        std::vector<OutputRow> rows;
        for (const QString& input : inputs)
            rows.push_back(OutputRow{at(input), at(QStringLiteral("@/in"))});
        const OutputPlan plan = PlanOutputs(rows, settings(QStringLiteral("@/out"), options));
        QList<int> shared;
        QList<int> refusedRows;
        // An empty sameOutputAs becomes -1 and refused rows are gathered by index, so both compare
        // with the row data as lists.
        for (size_t i = 0; i < plan.rows.size(); ++i) {
            shared << (plan.rows[i].sameOutputAs ? int(*plan.rows[i].sameOutputAs) : -1);
            if (!plan.rows[i].refusal.isEmpty())
                refusedRows << int(i);
        }
        QCOMPARE(shared, sameOutputAs);
        QCOMPARE(refusedRows, refused);
        if (clashRows.isEmpty()) {
            QVERIFY(plan.clashes.empty());
            return;
        }
        // At most one clash is expected, under the first row's output path, and it lists every row
        // of that path in order, the first one included.
        QCOMPARE(plan.clashes.size(), size_t(1));
        QCOMPARE(plan.clashes.front().outputPath, plan.rows.front().job.outputPath);
        QList<int> listed;
        for (size_t row : plan.clashes.front().rows)
            listed << int(row);
        QCOMPARE(listed, clashRows);
    }

    // The window asks once, then plans again with the answer.
    void planningAgainWithInPlaceClearsTheRefusals() {
        // With the default options, row 1 (in/pics/photo.png written back to in/pics) replaces its
        // own original, and row 0 goes to that path without being its own input. The first plan
        // refuses row 1 and runs only row 0. Planning again with inPlace keeps row 1 marked but
        // runs both rows.
        std::vector<OutputRow> rows{{at(QStringLiteral("@/in/photo.png")), QString()},
                                    {at(QStringLiteral("@/in/pics/photo.png")), QString()}};
        OutputOptions options;
        OutputPlan plan = PlanOutputs(rows, settings(QStringLiteral("@/in/pics"), options));
        QCOMPARE(plan.replacingOriginals, std::vector<size_t>{1});
        QCOMPARE(plan.jobsToRun().size(), size_t(1));
        options.inPlace = true;
        plan = PlanOutputs(rows, settings(QStringLiteral("@/in/pics"), options));
        QCOMPARE(plan.replacingOriginals, std::vector<size_t>{1});
        QCOMPARE(plan.jobsToRun().size(), size_t(2));
        // Both rows have the output path in/pics/photo.png: a clash as well.
        QCOMPARE(plan.clashes.size(), size_t(1));
    }
};

QTEST_GUILESS_MAIN(OutputPlanTest)
#include "tst_output_plan.moc"
