#pragma once

#include "platform/db/connection.h"

namespace canteen::tilltest {

// A small ledger for the income/expense window: two canteens with three
// locations and five terminals (a card issuer among them), a canteen and a
// location without terminals, three operator cards (one closed), staff
// cards above 10000 and one below, a meal period and an operator whose
// names hold parentheses, and March 2026 transactions of every category
// with the edges of the range (a row at 23:59:59 on the last day and one
// at midnight after it, meal orders whose meal falls outside the order's
// month).
void FillLedger(db::Connection& connection);

// Inserts one cyBill row; columns not given keep their defaults.
struct BillRow {
    int empid = 0;
    int kh = 0;
    int type = 0;
    const char* rq = "";
    const char* je = "0";
    const char* ye = "0";
    const char* czy = "0";
    int jh = 0;
    int lsh = 0;
    int bc = 0;
    const char* cc = "";
    const char* wz = "";
    const char* jg = "";
    const char* ssje = "0";
    const char* stje = "0";
    const char* yj = "0";
    const char* sxf = "0";
};
void InsertBill(db::Connection& connection, const BillRow& row);

} // namespace canteen::tilltest
