/*
 * While a MessageRecorder lives it handles every Messages call, so no dialog opens; a test fills
 * answers before a step that asks and reads texts() or last() after it.
 */
#pragma once
#include "ui/messages.h"

#include <QStringList>
#include <QVector>

// Records every message and answers questions from a script (true = OK/Yes); unscripted questions get false.
class MessageRecorder : public Messages::Handler {
public:
    MessageRecorder() { Messages::setHandler(this); }
    ~MessageRecorder() override { Messages::setHandler(nullptr); }

    struct Entry {
        Messages::Kind kind;
        QString caption;
        QString text;
    };
    QVector<Entry> entries;
    QVector<bool> answers;

    bool show(Messages::Kind kind, const QString &caption, const QString &text, Messages::Buttons) override
    {
        entries.append({kind, caption, text});
        if (kind != Messages::Kind::Question)
            return true;
        // Answers are taken in order, one per question; clear() empties only the entries, not the
        // answers left.
        return answers.isEmpty() ? false : answers.takeFirst();
    }
    QStringList texts() const
    {
        QStringList t;
        for (const auto &e : entries)
            t << e.text;
        return t;
    }
    QString last() const { return entries.isEmpty() ? QString() : entries.last().text; }
    void clear() { entries.clear(); }
};
