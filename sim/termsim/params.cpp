/*
 * Turns the raw parameter bytes a simulated terminal holds into typed values, prints them as text,
 * and judges card payments against them. heldParameters does the decoding for both
 * describeParameters and playPayment, so the two agree on what a terminal holds. parameterControl
 * is the text entry: it sends "params" to the first and "pay" to the second. A payment is judged
 * on a copy of the terminal's state, and only an accepted one changes the simulator, by adding a
 * record. Amounts are whole hundredths throughout.
 */
#include "sim/termsim/params.h"

#include <QStringDecoder>

#include "platform/dynlib/driver_abi.h"

namespace canteen::sim {

namespace {

// Past the end reads as 0, so a short entry decodes to zero fields. Only the upper end is checked:
// i must not be negative. The cast keeps high bytes positive, 0xFF giving 255 and not -1.
int byteAt(const QByteArray& b, int i)
{
    return i < b.size() ? static_cast<unsigned char>(b.at(i)) : 0;
}
// High byte first: 01 2C gives 1 * 256 + 44 = 300.
qint64 be16(const QByteArray& b, int i)
{
    return byteAt(b, i) * 256 + byteAt(b, i + 1);
}
// High half first: 00 01 86 A0 gives 65536 + 34464 = 100000. The 64-bit result keeps values with
// the top bit set positive.
qint64 be32(const QByteArray& b, int i)
{
    return (be16(b, i) << 16) + be16(b, i + 2);
}

// The remainder is padded to two digits: 1205 gives "12.05" and 5 gives "0.05". Expects a
// non-negative amount, which the unsigned decoding above ensures.
QString money(qint64 hundredths)
{
    return QStringLiteral("%1.%2").arg(hundredths / 100).arg(hundredths % 100, 2, 10, QLatin1Char('0'));
}

QString clock(int h, int m)
{
    return QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
}

// Where Qt offers no GBK decoder, the bytes are shown as hex digits instead.
QString gbk(const QByteArray& bytes)
{
    QStringDecoder decoder("GBK");
    if (!decoder.isValid())
        return QString::fromLatin1(bytes.toHex());
    return decoder.decode(bytes);
}

// A card's consumptions (type 01) in the terminal's memory: those of one
// day, and the latest one up to a moment.
struct CardSpending {
    int count = 0;     // on the day
    qint64 amount = 0; // on the day
    QDateTime last;    // latest at or before the moment; null when none
};

// history and historyTimes are parallel lists, read up to the shorter one. In a record, characters
// 3-12 are the card, 13-14 the type and 23-30 the amount, hence the minimum length of 31.
CardSpending spendingUpTo(const TerminalState& t, qint64 card, const QDateTime& moment)
{
    CardSpending out;
    for (int i = 0; i < t.history.size() && i < t.historyTimes.size(); ++i) {
        const QString& r = t.history.at(i);
        if (r.size() < 31 || r.mid(13, 2) != QLatin1String("01") || r.mid(3, 10).toLongLong() != card)
            continue;
        const QDateTime& at = t.historyTimes.at(i);
        if (at <= moment && (out.last.isNull() || at > out.last))
            out.last = at;
        // Tested only after the latest time is updated, so a payment just after midnight still
        // sees one made shortly before it. The day's totals take in the whole date, not just the
        // part up to the moment.
        if (at.date() != moment.date())
            continue;
        ++out.count;
        out.amount += r.mid(23, 8).toLongLong();
    }
    return out;
}

// Looks at the second and fourth characters only: "V6.D" passes, "V5.D" does not. The length test
// must come first to keep both indexes valid.
bool isMealOrderVersion(const QString& v)
{
    return v.size() > 3 && v.at(1) > QLatin1Char('5') && v.at(3) == QLatin1Char('D');
}

} // namespace

HeldParameters heldParameters(const TerminalState& t)
{
    HeldParameters p;
    p.mealOrderTerminal = isMealOrderVersion(t.version());
    for (auto it = t.autoDE.cbegin(); it != t.autoDE.cend(); ++it) {
        const QByteArray& e = it.value();
        // The version decides how the same entry is read, so only one of the two maps is ever
        // filled. Both layouts start with four time bytes; a meal order then uses byte 5 and a
        // 16-bit value at 6, a period two 16-bit values at 4 and 6.
        if (p.mealOrderTerminal)
            p.mealOrders.insert(it.key(), {byteAt(e, 0), byteAt(e, 1), byteAt(e, 2), byteAt(e, 3), byteAt(e, 5), be16(e, 6)});
        else
            p.periods.insert(it.key(), {byteAt(e, 0), byteAt(e, 1), byteAt(e, 2), byteAt(e, 3), be16(e, 4), be16(e, 6)});
    }
    for (auto it = t.limits.cbegin(); it != t.limits.cend(); ++it) {
        // An entry spans 20 bytes. Missing ones read as 0, which playPayment takes as no limit.
        const QByteArray& e = it.value();
        p.limits.insert(it.key(), {byteAt(e, 0), byteAt(e, 1), static_cast<int>(be16(e, 2)), be32(e, 4), be32(e, 8), be32(e, 12),
                                   be32(e, 16)});
    }
    for (int i = 0; i < t.discounts.size(); ++i)
        p.discounts.append(byteAt(t.discounts, i));
    p.password = t.passwordText();
    p.passwordSet = t.password != QByteArray(6, '\0');
    p.cardClass = t.cardClass;
    p.xiaoCan = t.xiaoCan;
    p.timeKey = t.timeKey;
    p.receiptTitle = t.receiptTitle;
    p.receiptFooter = t.receiptFooter;
    return p;
}

QStringList describeParameters(const TerminalState& t)
{
    const HeldParameters p = heldParameters(t);
    QStringList out;
    out << QStringLiteral("version %1 password %2 class-mask %3 xiaocan %4 key %5")
               .arg(t.version(), p.passwordSet ? p.password : QStringLiteral("(none)"))
               .arg(p.cardClass)
               .arg(p.xiaoCan ? 1 : 0)
               .arg(p.timeKey.isEmpty() ? QStringLiteral("(none)") : p.timeKey);
    for (auto it = p.periods.cbegin(); it != p.periods.cend(); ++it)
        out << QStringLiteral("period %1 %2-%3 extra %4 fixed %5")
                   .arg(it.key())
                   .arg(clock(it->beginHour, it->beginMinute), clock(it->endHour, it->endMinute), money(it->extraAmount),
                        money(it->fixedAmount));
    for (auto it = p.mealOrders.cbegin(); it != p.mealOrders.cend(); ++it)
        out << QStringLiteral("meal-order %1 %2-%3 count %4 price %5")
                   .arg(it.key())
                   .arg(clock(it->beginHour, it->beginMinute), clock(it->endHour, it->endMinute))
                   .arg(it->count)
                   .arg(money(it->price));
    for (const ClassLimit& c : p.limits)
        out << QStringLiteral("class %1 day-once %2 interval %3 day/card-max %4 once %5 card-min %6 card-max %7")
                   .arg(c.classNo)
                   .arg(c.dayOnce)
                   .arg(c.interval)
                   .arg(money(c.dayOrCardMax), money(c.maxOnce), money(c.cardMin), money(c.cardMax));
    if (!p.discounts.isEmpty()) {
        QStringList d;
        for (int v : p.discounts)
            d << QString::number(v);
        out << QStringLiteral("discounts ") + d.join(QLatin1Char(' '));
    }
    // One text is enough for the line; the other is then printed empty.
    if (!p.receiptTitle.isEmpty() || !p.receiptFooter.isEmpty())
        out << QStringLiteral("receipt %1 / %2").arg(gbk(p.receiptTitle), gbk(p.receiptFooter));
    return out;
}

// These words are part of the answer to "pay". There is no default case, so a compiler that checks
// switches can point out a verdict added without a name.
QString verdictName(PaymentVerdict v)
{
    switch (v) {
    case PaymentVerdict::Accepted: return QStringLiteral("accepted");
    case PaymentVerdict::UnknownTerminal: return QStringLiteral("unknown-terminal");
    case PaymentVerdict::Blacklisted: return QStringLiteral("blacklisted");
    case PaymentVerdict::ClassRefused: return QStringLiteral("class-refused");
    case PaymentVerdict::OutsidePeriods: return QStringLiteral("outside-periods");
    case PaymentVerdict::OverOnceLimit: return QStringLiteral("over-once-limit");
    case PaymentVerdict::DayCountReached: return QStringLiteral("day-count-reached");
    case PaymentVerdict::OverDayLimit: return QStringLiteral("over-day-limit");
    case PaymentVerdict::IntervalNotReached: return QStringLiteral("interval-not-reached");
    case PaymentVerdict::BelowCardMinimum: return QStringLiteral("below-card-minimum");
    case PaymentVerdict::OverCardMaximum: return QStringLiteral("over-card-maximum");
    case PaymentVerdict::BalanceTooLow: return QStringLiteral("balance-too-low");
    }
    return QString();
}

// The checks run in a fixed order and the first that fails gives the verdict, so moving one
// changes the answer for a payment that breaks several rules. The period is stored once a slot
// matches, so a later refusal still reports it.
PaymentResult playPayment(TermSim& sim, int jh, const Payment& pay)
{
    PaymentResult result;
    if (!sim.hasTerminal(jh))
        return result;
    const TerminalState t = sim.terminal(jh);
    const HeldParameters p = heldParameters(t);
    const QDateTime when = pay.when.value_or(t.now());
    auto refuse = [&](PaymentVerdict v) {
        result.verdict = v;
        return result;
    };
    if (t.blacklist.contains(pay.card))
        return refuse(PaymentVerdict::Blacklisted);
    // Bit classNo - 1 admits a class: mask 5 admits classes 1 and 3. The range test comes first so
    // that the shift count is valid.
    if (pay.classNo < 1 || pay.classNo > 8 || !(p.cardClass & (1 << (pay.classNo - 1))))
        return refuse(PaymentVerdict::ClassRefused);

    qint64 charge = pay.amount;
    // Discounts are percentages to pay, rounded half up: 1005 at 90 gives (90450 + 50) / 100 =
    // 905. A class beyond the list pays the full amount.
    if (!p.discounts.isEmpty() && pay.classNo <= p.discounts.size())
        charge = (pay.amount * p.discounts.at(pay.classNo - 1) + 50) / 100;
    if (!p.mealOrderTerminal) {
        const int minute = when.time().hour() * 60 + when.time().minute();
        bool anyPeriod = false;
        for (int slot = 1; slot <= 5; ++slot) {
            const auto it = p.periods.constFind(slot);
            // A slot with all four times zero counts as unset. If no slot is set, payments are
            // accepted at any time of day.
            if (it == p.periods.cend() || (it->beginHour | it->beginMinute | it->endHour | it->endMinute) == 0)
                continue;
            anyPeriod = true;
            const int begin = it->beginHour * 60 + it->beginMinute, end = it->endHour * 60 + it->endMinute;
            // Both ends are included, to the minute: a slot ending at 9:30 still takes a payment
            // at 9:30:59. The first matching slot wins.
            if (minute >= begin && minute <= end) {
                result.period = slot;
                // A fixed amount replaces the charge worked out so far, discount included.
                if (it->fixedAmount > 0)
                    charge = it->fixedAmount;
                break;
            }
        }
        if (anyPeriod && result.period < 0)
            return refuse(PaymentVerdict::OutsidePeriods);
    }
    const auto limit = p.limits.constFind(pay.classNo);
    const bool limited = limit != p.limits.cend();
    // Compares the balance before the payment, whereas the card minimum below looks at what is
    // left after it.
    if (limited && limit->cardMax > 0 && pay.balance > limit->cardMax)
        return refuse(PaymentVerdict::OverCardMaximum);
    if (charge > pay.balance)
        return refuse(PaymentVerdict::BalanceTooLow);
    if (limited) {
        if (limit->maxOnce > 0 && charge > limit->maxOnce)
            return refuse(PaymentVerdict::OverOnceLimit);
        const CardSpending spent = spendingUpTo(t, pay.card, when);
        // Counts earlier payments only: with a limit of 2, the third is refused because two are
        // already on record.
        if (limit->dayOnce > 0 && spent.count >= limit->dayOnce)
            return refuse(PaymentVerdict::DayCountReached);
        // The interval is in minutes: with 10, a payment 599 seconds after the last is refused and
        // one after 600 passes.
        if (limit->interval > 0 && !spent.last.isNull() && spent.last.secsTo(when) < limit->interval * 60)
            return refuse(PaymentVerdict::IntervalNotReached);
        // Includes the present charge, and reaching the limit exactly is allowed. xiaoCan switches
        // this check off.
        if (!p.xiaoCan && limit->dayOrCardMax > 0 && spent.amount + charge > limit->dayOrCardMax)
            return refuse(PaymentVerdict::OverDayLimit);
        if (pay.balance - charge < limit->cardMin)
            return refuse(PaymentVerdict::BelowCardMinimum);
    }
    result.verdict = PaymentVerdict::Accepted;
    result.charged = charge;
    result.record = sim.makeRecord(jh, pay.card, 1, pay.balance - charge, charge, when);
    sim.addRecord(jh, result.record);
    return result;
}

// No value means the command is not one of these two, so the caller can try it elsewhere; a string
// is the final answer.
std::optional<QString> parameterControl(TermSim& sim, const QString& command)
{
    const QStringList w = command.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (w.isEmpty())
        return std::nullopt;
    const QString verb = w[0].toLower();
    if (verb != QLatin1String("params") && verb != QLatin1String("pay"))
        return std::nullopt;
    bool ok = false;
    // value() gives an empty string for a missing word, which fails to parse and is answered like
    // an unknown terminal.
    const int jh = w.value(1).toInt(&ok);
    if (!ok || !sim.hasTerminal(jh))
        return QStringLiteral("ERR noterminal");
    if (verb == QLatin1String("params"))
        return QStringLiteral("OK ") + describeParameters(sim.terminal(jh)).join(QStringLiteral("; "));
    Payment pay;
    bool okCard = false, okClass = false, okAmount = false, okBalance = true;
    pay.card = w.value(2).toLongLong(&okCard);
    pay.classNo = w.value(3).toInt(&okClass);
    pay.amount = w.value(4).toLongLong(&okAmount);
    if (w.size() > 5)
        pay.balance = w.value(5).toLongLong(&okBalance);
    // Words go by position, so a time can only follow a balance. It must be in the ISO form with
    // "T", because a blank would split it in two.
    if (w.size() > 6) {
        pay.when = QDateTime::fromString(w.value(6), Qt::ISODate);
        if (!pay.when->isValid())
            return QStringLiteral("ERR time");
    }
    if (!okCard || !okClass || !okAmount || !okBalance)
        return QStringLiteral("ERR pay");
    const PaymentResult r = playPayment(sim, jh, pay);
    // A refused payment also answers OK: the verdict word carries the outcome, and ERR is kept for
    // commands that could not be read or name no terminal.
    return QStringLiteral("OK %1 charged %2 period %3").arg(verdictName(r.verdict)).arg(r.charged).arg(r.period);
}

} // namespace canteen::sim
