#pragma once

#include "platform/db/connection.h"
#include "platform/db/dataset.h"

namespace canteen::testsupport {

// A connection that passes everything to another one. Test doubles derive
// from it and override only the calls they watch or change.
class ForwardingConnection : public db::Connection {
public:
    explicit ForwardingConnection(db::Connection& inner) : inner_(inner) {}

    QString backend() const override { return inner_.backend(); }
    QString translate(const QString& sql) override { return inner_.translate(sql); }
    std::int64_t execute(const QString& sql, const db::Params& params = {}) override { return inner_.execute(sql, params); }
    std::unique_ptr<db::Dataset> query(const QString& sql, const db::Params& params = {}) override
    {
        return inner_.query(sql, params);
    }
    std::vector<std::unique_ptr<db::Dataset>> queryAll(const QString& sql, const db::Params& params = {}) override
    {
        return inner_.queryAll(sql, params);
    }
    void queryInPages(const QString& sql, const db::Params& params, int pageRows, db::RowSink& sink) override
    {
        inner_.queryInPages(sql, params, pageRows, sink);
    }
    void begin() override { inner_.begin(); }
    void commit() override { inner_.commit(); }
    void rollback() override { inner_.rollback(); }
    bool inTransaction() const override { return inner_.inTransaction(); }
    QStringList tableNames() override { return inner_.tableNames(); }
    QStringList primaryKey(const QString& table) override { return inner_.primaryKey(table); }
    void makeDurable() override { inner_.makeDurable(); }
    void setBusyNotice(BusyNotice notice) override { inner_.setBusyNotice(std::move(notice)); }
    void setBusyWait(int milliseconds) override { inner_.setBusyWait(milliseconds); }
    void setWorkName(const QString& name) override { inner_.setWorkName(name); }

protected:
    db::Connection& inner_;
};

} // namespace canteen::testsupport
