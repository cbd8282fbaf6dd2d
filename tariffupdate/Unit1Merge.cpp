// The merge of the staged 2020 list into tarifi: one lookup per staged code, then
// one write-back per row found, or one insert when the code is new.
//
// The application beside the run is kept off tarifi only a moment at a time: the
// merge goes in holds, each of up to 200 codes of the list, which is in code
// order, fewer where tarifi holds many rows for each code (HoldSize). A hold takes tarifi and the staging table (LOCK TABLES ... WRITE), keeps
// the 2019 rate and unit of the rows whose codes lie between its first code and the
// next hold's (c2 limited to that range; the first hold also takes the codes before
// the list's first and the rows without a code, the last those after its last),
// merges its codes and lets the tables go. A write of the application so lands
// wholly before or wholly after the 2019 copy and merge of each row it touches: a
// row it writes before its hold is copied and merged as written, one it writes
// after stays as written.
//
// Within a hold the statements go out ahead of their answers: the 2019 copy and the
// lookups at once, and each code's writes, built from its own lookup's answer, as
// soon as that answer is read; the hold's end (COMMIT, UNLOCK TABLES) behind the
// writes of its last code. Nothing of a hold goes out before the one before has let
// go of the tables. Nothing in the merge changes `tarifa` and no code is staged
// twice, so a lookup read ahead finds the rows it would find in its turn. The first
// failure stops the sending; what is already on its way runs (writes a second start
// would make anyway), and the failure is raised.
//
// Each hold ends by marking the run record with the first code after it (the next
// hold's first, or the list's end): a start that finishes a cut run merges only the
// codes after the mark, and never writes a row of a finished hold again, so what the
// application wrote there after its hold stays as written. The mark is written
// inside the hold (the run record is one of the held tables).
//
// Where tarifi keeps transactions (InnoDB), each write would otherwise be a
// transaction of its own with its own log flush: autocommit goes off for the merge
// and one COMMIT ends every hold, behind its mark, so that the mark commits with the
// hold's writes or is lost with them. After a failure the hold's writes that ran are
// committed, so that what ran stays, as it stays on MyISAM: a code whose rows cannot
// be told apart keeps its update and the next start goes past it instead of stopping
// there again. A cut (a lost connection, a signal) loses at most that hold, which
// the next start redoes from its mark.
//
// On MyISAM each write reaches the table when it runs, but the index blocks of a
// locked table and the table's "closed" state only with the lock's end or a flush: a
// server killed then leaves a table its restart may recover without the hold's last
// rows in the index. Where the account may (RELOAD), the hold flushes tarifi before
// its mark, so that a mark never vouches for writes not yet on disk.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "mysql/literal.h"
#include "mysql/pipeline.h"
#include "tariffupdate/HoldSize.h"
#include "tariffupdate/MergeRules.h"
#include "tariffupdate/TwinRows.h"
#include "tariffupdate/Unit1.h"
#include "tariffupdate/Unit1Definition.h"

namespace tariffupdate {
namespace {

// Statements added and not yet answered, at most. Sending and reading go on side by
// side, so this is no longer held down to keep the socket buffers from filling: it
// only bounds what the merge keeps per statement (the staged row until its lookup
// is answered, a few hundred bytes) and what still runs after a failure. Through a
// link of 30 ms round trip it lets the server, not the link, set the pace.
constexpr std::size_t kMergeWindow = 1024;


void ignoreAnswer(mysql::QueryResult& /*answer*/) {}

// Part of a code; empty where the code is too short, as a copy past its end is.
std::string segment(const std::string& code, std::size_t from, std::size_t count) {
    return from < code.size() ? code.substr(from, count) : std::string();
}

std::string lastTwo(const std::string& code) {
    return code.size() >= 2 ? code.substr(code.size() - 2) : code;
}

mysql::Cell valueOf(const mysql::TField& field) {
    return field.IsNull() ? mysql::Cell() : mysql::Cell(field.AsString());
}

// A staged row, kept from the walk until its lookup's answer is read.
struct StagedRow {
    std::string code;  // as the lookup's parameter takes it
    std::uint64_t position;  // in the walk, from 1
    mysql::Cell tarifa, rate, unit, vat;
};

StagedRow stagedRow(mysql::TMyQuery& dopolna, std::uint64_t position) {
    return {dopolna.FieldByName("tarifa").AsString(), position, valueOf(dopolna.FieldByName("tarifa")),
            valueOf(dopolna.FieldByName("cs")), valueOf(dopolna.FieldByName("em")),
            valueOf(dopolna.FieldByName("ddv"))};
}

// The code and walk position of a statement on its way.
struct SentFor {
    std::string code;
    std::uint64_t position;
};

// What the merge asks of the window for each hold: take the tables (waiting for
// them a few seconds at a time, as every step does) and hear that they are given
// back; the statements that end a hold before its COMMIT: the flush of tarifi (none
// where it is not flushed) and the progress mark.
struct TablesHold {
    std::function<void()> take;
    std::function<void()> givenBack;
    std::optional<std::string> flushSql;
    std::function<std::string(const live::RunProgress&)> markSql;
};

// The 2019 copy of one hold: c2 for the codes from `from` (none: from the lowest, and
// the rows without a code) up to `before` (none: to the highest).
std::string keep2019Sql(mysql::TMyCommand& c2, const std::optional<std::string>& from,
                        const std::optional<std::string>& before, bool noBackslashEscapes) {
    std::string sql = c2.BoundSQL();
    if (!from && !before) return sql;
    sql += "\r\n";
    if (!from) return sql + "  and (tarifa < " + mysql::quoteString(*before, noBackslashEscapes) + " or tarifa is null)";
    sql += "  and tarifa >= " + mysql::quoteString(*from, noBackslashEscapes);
    return before ? sql + " and tarifa < " + mysql::quoteString(*before, noBackslashEscapes) : sql;
}

class PipelinedMerge {
public:
    PipelinedMerge(TForm1& form, bool commitInGroups, TablesHold hold, live::RunProgress resume)
        : form_(form),
          pipeline_(form.MyConnection1),
          commitInGroups_(commitInGroups),
          hold_(std::move(hold)),
          resume_(std::move(resume)) {
        if (resume_.any && !resume_.toEnd) holdBefore_ = resume_.before;
    }

    void Run() {
        try {
            runStatements();
        } catch (...) {
            keepWhatRan();
            throw;
        }
    }

private:
    void runStatements() {
        if (commitInGroups_) form_.autocommitOff.Execute();
        readAhead();
        if (resume_.any) {
            form_.summary.MergeResumed(skipped_, resume_.toEnd ? std::string() : resume_.before,
                                       form_.RowsOfCodesMergedBefore(resume_));
            form_.bar.SetPosition(static_cast<int>(skipped_));
            // The cut run's holds merged the whole list: no hold is left to take.
            if (ahead_.empty()) {
                if (commitInGroups_) form_.autocommitOn.Execute();
                return;
            }
        }
        do {
            const auto asked = std::chrono::steady_clock::now();
            try {
                hold_.take();  // nothing is on its way: the last hold's answers are all in
            } catch (const mysql::EInterrupted&) {
                stoppedAt(firstNotMerged());
                throw;
            }
            heldSince_ = std::chrono::steady_clock::now();
            holdSize_.TookToTake(heldSince_ - asked);
            sendHold();
            while (pipeline_.Outstanding() > 0) {
                receiveNext();
                sendLookups();
            }
        } while (!ahead_.empty());
        if (commitInGroups_) form_.autocommitOn.Execute();
    }

    // Every answer is in when the failure is raised: the connection is in step, and
    // the statements that ran are committed and the tables given back. Where that
    // cannot be done (the connection is gone, the run was interrupted), the server
    // rolls the group back and the first failure is what the run reports; the window
    // then drops the connection, which gives the tables back.
    //
    // A hold's end goes out right behind the writes of its last code, and the server
    // runs each statement sent ahead whatever became of the one before: after a
    // refused write its mark may have run, vouching for a code that is not merged.
    // The mark goes back to the hold's start (before the COMMIT on InnoDB), so that
    // the next start merges the hold again.
    void keepWhatRan() noexcept {
        if (!form_.MyConnection1.Connected() || pipeline_.Outstanding() > 0) return;
        try {
            if (pipeline_.Failed()) {
                form_.MyConnection1.Execute(hold_.markSql(
                    live::RunProgress{.any = holdFrom_.has_value(), .toEnd = false, .before = holdFrom_.value_or("")}));
            }
            if (commitInGroups_) {
                form_.commit.Execute();
                form_.autocommitOn.Execute();
            }
            form_.unlockTables.Execute();
            hold_.givenBack();
        } catch (...) {
        }
    }

    // The staged rows up to the next hold's first, read from the walk.
    void readAhead() {
        mysql::TMyQuery& dopolna = form_.dopolna;
        while (!dopolna.Eof() && ahead_.size() <= HoldSize::kMost) {
            StagedRow staged = stagedRow(dopolna, ++walked_);
            if (mergedByCutRun(staged.code)) {
                ++skipped_;
                dopolna.Next();
                continue;
            }
            // The holds' ranges follow the list's order; a code out of order would
            // fall in another hold's range than its own.
            if (!ahead_.empty() && !(ahead_.back().code < staged.code)) {
                throw std::logic_error("the staged codes are not in ascending order at " + staged.code);
            }
            ahead_.push_back(std::move(staged));
            dopolna.Next();
        }
    }

    // Below a cut run's mark every code is merged, and each row of tarifi had its
    // 2019 copy.
    bool mergedByCutRun(const std::string& code) const { return TForm1::MergedBefore(resume_, code); }

    // The tables are held: the hold's 2019 copy, then the lookups of its codes.
    void sendHold() {
        const std::size_t codes = std::min(ahead_.size(), holdSize_.Codes());
        holdFrom_ = holdBefore_;
        holdBefore_ = codes < ahead_.size() ? std::optional<std::string>(ahead_[codes].code) : std::nullopt;
        send(keep2019Sql(form_.c2, holdFrom_, holdBefore_, form_.MyConnection1.NoBackslashEscapes()), SentFor{},
             ignoreAnswer);
        for (std::size_t i = 0; i < codes; ++i) {
            holdCodes_.push_back(std::move(ahead_.front()));
            ahead_.pop_front();
        }
        lookupsLeft_ = codes;
        readAhead();
        sendLookups();
        if (lookupsLeft_ == 0) endHold();
    }

    // Behind the writes of the hold's last code: tarifi flushed, the progress mark,
    // the hold committed, the tables given back.
    // The flush's time is left out of the hold's: it is the same for any number of
    // codes, and on a busy disk it would shrink the holds to a code each, every one
    // with a flush of its own.
    void endHold() {
        flushTook_ = {};
        if (hold_.flushSql) {
            const auto flushFrom = std::chrono::steady_clock::now();
            send(*hold_.flushSql, SentFor{}, [this, flushFrom](mysql::QueryResult& /*answer*/) {
                flushTook_ = std::chrono::steady_clock::now() - flushFrom;
            });
        }
        send(hold_.markSql(live::RunProgress{.any = true, .toEnd = !holdBefore_, .before = holdBefore_.value_or("")}),
             SentFor{}, ignoreAnswer);
        if (commitInGroups_) send(form_.commit.BoundSQL(), SentFor{}, ignoreAnswer);
        send(form_.unlockTables.BoundSQL(), SentFor{}, [this](mysql::QueryResult& /*answer*/) {
            hold_.givenBack();
            holdSize_.Took(std::chrono::steady_clock::now() - heldSince_ - flushTook_);
        });
    }

    // Answers come in the order the statements went out, so the oldest statement on
    // its way is the one answered; when the first failure shows, that statement is
    // where the merge stopped, whatever else was on its way behind it.
    void receiveNext() {
        const bool failedBefore = pipeline_.Failed();
        const SentFor answered = sent_.empty() ? SentFor{} : sent_.front();
        try {
            pipeline_.ReceiveNext();
        } catch (const mysql::EInterrupted&) {
            if (!failedBefore) stoppedAt(firstNotMerged());
            throw;
        } catch (...) {
            if (!failedBefore) stoppedAt(answered);
            throw;
        }
        if (!failedBefore && pipeline_.Failed()) stoppedAt(answered);
    }

    // A signal stops no statement of its own: the run stopped at the first code in
    // the list whose statements are not all answered. Lookups go out ahead of the
    // writes of the codes before them, so that is not the oldest statement on its way.
    SentFor firstNotMerged() const {
        const SentFor* first = nullptr;
        for (const SentFor& statement : sent_) {
            if (!statement.code.empty() && (first == nullptr || statement.position < first->position)) first = &statement;
        }
        if (first != nullptr) return *first;
        // Between holds (their ends on their way, or the next one's lock awaited) the
        // next code of the list is the first not merged.
        const StagedRow* next = !holdCodes_.empty() ? &holdCodes_.front() : !ahead_.empty() ? &ahead_.front() : nullptr;
        return next != nullptr ? SentFor{next->code, next->position} : SentFor{};
    }

    void stoppedAt(const SentFor& statement) {
        if (!statement.code.empty()) form_.summary.MergeStoppedAt(statement.code, statement.position);
    }

    // Queues a statement of the staged row's code; its handler runs when its answer
    // is read.
    void send(mysql::PipelinedStatement sql, const StagedRow& staged, mysql::StatementPipeline::Handler onAnswer) {
        send(std::move(sql), SentFor{staged.code, staged.position}, std::move(onAnswer));
    }
    // The same for a statement of the given code, or of none (a COMMIT, autocommit's):
    // a failure there names no code, as it is none's.
    void send(mysql::PipelinedStatement sql, const SentFor& sentFor, mysql::StatementPipeline::Handler onAnswer) {
        if (pipeline_.Failed()) return;
        sent_.push_back(sentFor);
        try {
            pipeline_.Add(std::move(sql), [this, onAnswer = std::move(onAnswer)](mysql::QueryResult& answer) {
                sent_.pop_front();
                onAnswer(answer);
            });
        } catch (...) {
            stoppedAt(sent_.back());  // it never went out
            throw;
        }
    }

    void sendLookups() {
        while (!holdCodes_.empty() && !pipeline_.Failed() && pipeline_.Outstanding() < kMergeWindow) {
            StagedRow staged = std::move(holdCodes_.front());
            holdCodes_.pop_front();
            form_.dopolna1.Close();
            form_.dopolna1.ParamByName("tar").SetAsString(staged.code);
            send(pipeline_.PreparedForm(form_.dopolna1), staged, [this, staged](mysql::QueryResult& answer) {
                lookedUp(staged, answer);
            });
        }
    }

    void lookedUp(const StagedRow& staged, mysql::QueryResult& answer) {
        if (pipeline_.Failed()) return;  // nothing more goes out after a failure
        mysql::TMyQuery& dopolna1 = form_.dopolna1;
        dopolna1.Close();
        dopolna1.OpenWith(std::move(answer));
        form_.summary.CodeLookedUp(staged.code, dopolna1.RecordCount());
        if (dopolna1.RecordCount() > 0) {
            updateFoundRows(staged);
        } else {
            insertNewCode(staged);
        }
        if (--lookupsLeft_ == 0) endHold();
    }

    // Every row found takes the staged values; each row that changes gets its own UPDATE.
    void updateFoundRows(const StagedRow& staged) {
        mysql::TMyQuery& dopolna1 = form_.dopolna1;
        dopolna1.First();
        while (!dopolna1.Eof()) {
            dopolna1.Edit();
            takeListValues(dopolna1, ListValues{staged.rate, staged.unit, staged.vat});
            dopolna1.FieldByName("y2020").SetAsInteger(1);
            dopolna1.Post();
            dopolna1.Next();
        }
        std::size_t toSend = 0;
        const std::vector<mysql::RowWriteBack> writeBacks = dopolna1.TakeWriteBacks();
        for (const mysql::RowWriteBack& writeBack : writeBacks) toSend += writeBack.sql.empty() ? 0 : 1;
        if (toSend == 0) {
            codeMerged();
            return;
        }
        for (const mysql::RowWriteBack& writeBack : writeBacks) {
            if (writeBack.sql.empty()) continue;
            const bool last = --toSend == 0;
            send(writeBack.sql, staged, [this, last, code = staged.code,
                                         columns = writeBack.setColumns](mysql::QueryResult& written) {
                checkCodeWrittenBack(written, form_.MyConnection1.Database(), code);
                form_.summary.RowWritten(code, columns, mysql::matchedRows(written));
                if (last) codeMerged();
            });
        }
    }

    void insertNewCode(const StagedRow& staged) {
        mysql::TMyCommand& c = form_.c;
        c.ParamByName("t1").SetAsString(segment(staged.code, 0, 4));
        c.ParamByName("t2").SetAsString(segment(staged.code, 4, 2));
        c.ParamByName("t3").SetAsString(segment(staged.code, 6, 2));
        c.ParamByName("t4").SetAsString(lastTwo(staged.code));
        c.ParamByName("op").SetAsString(kNewCodeDescription);
        assign(c.ParamByName("st"), staged.rate);
        assign(c.ParamByName("e"), staged.unit);
        assign(c.ParamByName("tar"), staged.tarifa);
        assign(c.ParamByName("ddv_"), staged.vat);
        send(c.BoundSQL(), staged, [this](mysql::QueryResult& inserted) {
            form_.summary.CodeAdded(inserted.affectedRows);
            codeMerged();
        });
    }

    // The code's last answer is in.
    void codeMerged() {
        form_.summary.CodeMerged();
        form_.bar.StepIt();
    }

    TForm1& form_;
    mysql::StatementPipeline pipeline_;
    std::deque<SentFor> sent_;  // what is on its way, oldest first
    std::uint64_t walked_ = 0;
    const bool commitInGroups_;
    const TablesHold hold_;
    const live::RunProgress resume_;  // the cut run's mark, if this run finishes one
    std::uint64_t skipped_ = 0;       // codes of the walk below it
    std::deque<StagedRow> ahead_;      // read from the walk, not yet in a hold
    std::deque<StagedRow> holdCodes_;  // the hold's codes whose lookups are still to go out
    std::size_t lookupsLeft_ = 0;      // the hold's lookups not yet answered
    std::optional<std::string> holdFrom_, holdBefore_;  // the hold's range of codes
    HoldSize holdSize_;
    std::chrono::steady_clock::time_point heldSince_;
    std::chrono::steady_clock::duration flushTook_{};
};

// Whether tarifi's engine keeps transactions; a table the server does not list is
// taken as one that does not.
bool keepsTransactions(mysql::TMyQuery& transactional) {
    transactional.Close();
    transactional.Open();
    return transactional.RecordCount() > 0 && transactional.FieldByName("transactions").AsString() == "YES";
}

}  // namespace

void TForm1::MergeStaged() {
    dopolna.Close();
    dopolna.Open();
    // The bar fills exactly as the merge advances.
    bar.SetMax(static_cast<int>(dopolna.RecordCount()));
    bar.SetPosition(0);
    summary.MergeStarts(dopolna.RecordCount());
    const bool commitInGroups = keepsTransactions(transactional);
    // The write-backs need tarifi's keys; read now, they are not asked for with the
    // whole window of lookup answers on its way, which would all be read ahead and
    // held at once.
    MyConnection1.IndexOf(MyConnection1.Database(), "tarifi");
    const live::RunRecordTable record = runRecordOf(MyConnection1.Database());
    const std::optional<std::string> flush =
        commitInGroups || !MayFlushTables() ? std::nullopt : std::optional<std::string>(kFlushTarifiSql.front());
    PipelinedMerge(*this, commitInGroups,
                   TablesHold{[this] { LockTables(); }, [this] { tablesLocked = false; }, flush,
                              [this, record](const live::RunProgress& progress) {
                                  return live::progressMarkSql(MyConnection1, record, record_, progress);
                              }},
                   progress_)
        .Run();
}

}  // namespace tariffupdate
