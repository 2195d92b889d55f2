// Input statements and what one pass of the translator makes of them, one
// file of pairs per pass (passes/*.txt): the binder's verdict on names, the
// types of result columns, the forms the rewrites print instead, and the
// printed text. A pair is the statement, then "=> " and what is expected
// (several lines when the text has several steps); "#" lines say the rule.
// CANTEEN_UPDATE_GOLDEN=1 writes what the translator gives in place of the
// expected texts, for review.

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTextStream>

#include "platform/tsql/parser.h"
#include "platform/tsql/translator.h"
#include "tests/support/golden.h"

using namespace canteen::tsql;

namespace {

// One block of a fixture file. The comments keep their leading "#", so they can be written back as
// they stand.
struct Pair {
    QStringList comments;
    QString input;
    QString expected;
};

// Blank lines separate the pairs. A file that cannot be opened gives an empty list, which runPairs
// reports as a failure.
QList<Pair> readPairs(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QList<Pair> pairs;
    Pair p;
    bool inExpected = false;
    QStringList input, expected;
    // Closes the current block and resets all the state for the next. A block without a statement
    // adds no pair, so several blank lines in a row do no harm.
    auto flush = [&] {
        if (!input.isEmpty()) {
            p.input = input.join('\n');
            p.expected = expected.join('\n');
            pairs << p;
        }
        p = Pair();
        input.clear();
        expected.clear();
        inExpected = false;
    };
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
        if (line.trimmed().isEmpty()) {
            // Neither a statement nor its expected text can hold a blank line, since it would end
            // the pair here.
            flush();
        } else if (line.startsWith('#') && input.isEmpty()) {
            // Once the statement has begun, a "#" line belongs to its text: a line starting with
            // #tmp is SQL, not a comment.
            p.comments << line;
        } else if (line.startsWith(QLatin1String("=> "))) {
            inExpected = true;
            // Drops the three characters of the marker. An empty result is written "=> " with its
            // trailing space; a bare "=>" would be read as part of the statement.
            expected << line.mid(3);
        } else if (inExpected) {
            expected << line;
        } else {
            input << line;
        }
    }
    // Takes the last pair when the file does not end in a line break or blank line; otherwise it
    // adds nothing.
    flush();
    return pairs;
}

void writePairs(const QString& path, const QList<Pair>& pairs)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
    QStringList blocks;
    for (const Pair& p : pairs) {
        QStringList lines = p.comments;
        // Only the first expected line gets the marker: steps "a" and "b" are written "=> a" then
        // "b", which readPairs joins again.
        lines << p.input << "=> " + p.expected;
        blocks << lines.join('\n');
    }
    f.write((blocks.join(QLatin1String("\n\n")) + '\n').toUtf8());
}

// The tables the pairs name.
Catalog fixtureCatalog()
{
    Catalog c;
    TableInfo bill;
    bill.name = bill.sqlName = QStringLiteral("cyBill");
    bill.columns = {{QStringLiteral("id"), SqlType::parse(QStringLiteral("int"))},
                    {QStringLiteral("kh"), SqlType::parse(QStringLiteral("int"))},
                    {QStringLiteral("je"), SqlType::parse(QStringLiteral("decimal(10,2)"))},
                    {QStringLiteral("ye"), SqlType::parse(QStringLiteral("money"))},
                    {QStringLiteral("rq"), SqlType::parse(QStringLiteral("datetime"))},
                    {QStringLiteral("bak"), SqlType::parse(QStringLiteral("varchar(50)"))}};
    // The flags go by position: 0 is id and 5 is bak. A column inserted before them must move
    // these indexes too.
    bill.columns[0].identity = true;
    bill.columns[0].notNull = true;
    bill.columns[5].notNull = true;
    bill.primaryKey = {QStringLiteral("id")};
    c.add(bill);
    TableInfo card;
    card.name = card.sqlName = QStringLiteral("cyCard");
    card.columns = {{QStringLiteral("kh"), SqlType::parse(QStringLiteral("int"))},
                    {QStringLiteral("name"), SqlType::parse(QStringLiteral("nvarchar(20)"))},
                    {QStringLiteral("ye"), SqlType::parse(QStringLiteral("money"))}};
    c.add(card);
    return c;
}

// What a pass makes of a statement, as the pairs of its file write it.
using Outcome = QString (*)(const Plan& plan);

QString printed(const Plan& plan)
{
    QStringList steps;
    for (const Step& s : plan.steps)
        steps << s.sql;
    return steps.join('\n');
}

// Steps other than queries add nothing, so a statement without a query gives an empty text. A
// column without a name shows its type alone.
QString columnTypes(const Plan& plan)
{
    QStringList types;
    for (const Step& s : plan.steps)
        if (s.kind == StepKind::Query)
            for (const OutColumn& c : s.columns)
                types << (c.name.isEmpty() ? QString() : c.name + ' ') + c.type.toString();
    return types.join(QLatin1String(", "));
}

// A TranslateError becomes the result, so pairs can expect errors. It replaces the whole text:
// what earlier statements of the batch gave is dropped.
QString outcome(const QString& sql, Outcome what)
{
    const Catalog catalog = fixtureCatalog();
    try {
        const auto batch = parseBatch(sql);
        QStringList out;
        for (const auto& st : batch->statements)
            out << what(translateStatement(*st, catalog, {}));
        return out.join('\n');
    } catch (const TranslateError& e) {
        return QStringLiteral("error: ") + e.message();
    }
}

void runPairs(const char* file, Outcome what)
{
    const QString path = QStringLiteral(CANTEEN_PASS_FIXTURES "/") + QLatin1String(file);
    QList<Pair> pairs = readPairs(path);
    // Stops before anything is written, so an update run never replaces an unreadable file with an
    // empty one.
    ASSERT_FALSE(pairs.isEmpty()) << "no pairs in " << path.toStdString();
    const bool update = canteen::testsupport::updatingGolden();
    for (Pair& p : pairs) {
        const QString got = outcome(p.input, what);
        // An update run compares nothing. Otherwise EXPECT lets the loop go on, so one run shows
        // every pair that differs.
        if (update)
            p.expected = got;
        else
            EXPECT_EQ(got.toStdString(), p.expected.toStdString()) << p.comments.join('\n').toStdString() << "\n"
                                                                   << p.input.toStdString();
    }
    // The file is rewritten once, after the loop, when each pair holds its new text.
    if (update)
        writePairs(path, pairs);
}

} // namespace

TEST(TranslatorPasses, BindNames)
{
    runPairs("bind.txt", printed);
}
TEST(TranslatorPasses, TypesOfResults)
{
    // Compares only the names and types of the result columns, so a change in the printed SQL
    // alone leaves these pairs passing.
    runPairs("types.txt", columnTypes);
}
TEST(TranslatorPasses, Rewrites)
{
    runPairs("rewrites.txt", printed);
}
TEST(TranslatorPasses, Print)
{
    runPairs("print.txt", printed);
}
