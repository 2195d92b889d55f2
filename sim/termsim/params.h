#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVector>
#include <optional>

#include "sim/termsim/termsim.h"

// What a simulated terminal holds of the parameters it was sent, decoded
// from the byte tables, and how it applies them when a card pays.

namespace canteen::sim {

// A consumption period of a "SetDevAutoDE" slot (money in hundredths).
struct PeriodSlot {
    int beginHour = 0, beginMinute = 0, endHour = 0, endMinute = 0;
    qint64 extraAmount = 0; // bytes 4-5
    qint64 fixedAmount = 0; // bytes 6-7
};

// A meal-order window of a meal-order terminal's slot.
struct MealOrderSlot {
    int beginHour = 0, beginMinute = 0, endHour = 0, endMinute = 0;
    int count = 0;    // byte 5
    qint64 price = 0; // bytes 6-7
};

// One card class's limits ("SetDevXeInfo").
struct ClassLimit {
    int classNo = 0;
    int dayOnce = 0;
    int interval = 0;        // xfjg
    qint64 dayOrCardMax = 0; // bytes 4-7: DayTotal, or CardJeMax in XiaoCan mode
    qint64 maxOnce = 0;
    qint64 cardMin = 0;
    qint64 cardMax = 0;
};

struct HeldParameters {
    bool mealOrderTerminal = false;      // version "K6.D…": the slots are meal-order windows
    QMap<int, PeriodSlot> periods;       // slot 0-5 (consumption terminals)
    QMap<int, MealOrderSlot> mealOrders; // slot 0-5 (meal-order terminals)
    QMap<int, ClassLimit> limits;        // by class number
    QVector<int> discounts;              // per class 1-8, percent; empty when none was sent
    QString password;                    // decoded with the terminals' password mask
    bool passwordSet = false;            // not the six zero bytes of a new terminal
    int cardClass = 255;                 // accepted classes: bit n-1 for class n
    bool xiaoCan = false;
    QString timeKey; // groups after the time of an extended SetDevTime
    QByteArray receiptTitle, receiptFooter;
};

HeldParameters heldParameters(const TerminalState& terminal);
// The parameters as text lines ("periods 1 22:00-24:00 extra 0.50 fixed 6.00", …).
QStringList describeParameters(const TerminalState& terminal);

// A card presented to a consumption terminal.
struct Payment {
    qint64 card = 0;
    int classNo = 1;               // cyCardClass.ClassNO, 1 to 8
    qint64 amount = 0;             // hundredths keyed in (a fixed amount replaces it)
    qint64 balance = 100000;       // the card's balance before, hundredths
    std::optional<QDateTime> when; // the terminal's clock when unset
};

enum class PaymentVerdict {
    Accepted,
    UnknownTerminal,
    Blacklisted,        // the card is on the terminal's blacklist
    ClassRefused,       // the terminal does not take the card's class
    OutsidePeriods,     // the terminal holds periods and the time is in none of them
    OverOnceLimit,      // the charge is above the class's MaxJeOnce
    DayCountReached,    // the card has paid DayOnce times today on this terminal
    OverDayLimit,       // today's payments and this one exceed DayTotal
    IntervalNotReached, // the card's last payment on this terminal is fewer than xfjg minutes ago
    BelowCardMinimum,   // the balance after the payment would be below CardJeMin
    OverCardMaximum,    // the balance before the payment is above CardJeMax
    BalanceTooLow,
};

struct PaymentResult {
    PaymentVerdict verdict = PaymentVerdict::UnknownTerminal;
    qint64 charged = 0; // hundredths
    int period = -1;    // the slot whose window held the time, or -1
    QString record;     // the consumption record stored on the terminal (accepted only)
};

// Plays one payment: blacklist, class, period (a fixed amount replaces the
// amount keyed in, otherwise the class's discount applies), the balance a
// card may hold at most (a card above CardJeMax is refused before it pays),
// the balance, and the class's limits: per payment; payments per day, the
// minutes since the card's last payment (xfjg) and the amount per day,
// from the card's consumption records in the terminal's memory; the
// balance the card must keep. In XiaoCan mode bytes 4-7 hold CardJeMax, so
// no day amount applies. A limit of 0 is no limit. An accepted payment
// stores a consumption record on the terminal, as a real one does.
PaymentResult playPayment(TermSim& sim, int jh, const Payment& payment);
QString verdictName(PaymentVerdict verdict);

// Control commands of the parameters: "params JH" (the lines of
// describeParameters joined by "; ") and "pay JH KH CLASS AMOUNT
// [BALANCE [yyyy-MM-ddTHH:mm:ss]]". nullopt for other commands.
std::optional<QString> parameterControl(TermSim& sim, const QString& command);

} // namespace canteen::sim
