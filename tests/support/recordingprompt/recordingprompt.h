#pragma once

#include "userprompt.h"

#include <QEventLoop>
#include <QString>
#include <QThread>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Runs `during` inside an event loop of its own, one level above the caller's, as a real
// box runs its exec(): what the world does meanwhile happens inside a box.
inline void runAsBox(const std::function<void()> &during = {})
{
    QEventLoop loop;
    const int level = QThread::currentThread()->loopLevel() + 1;
    std::function<void()> answer;
    answer = [&] {
        // A box that something delivered in this loop opened runs its loop above this one:
        // the user comes back to this box only once that one is answered.
        if (QThread::currentThread()->loopLevel() != level) {
            QTimer::singleShot(0, &loop, answer);
            return;
        }
        if (during)
            during();
        loop.quit();
    };
    QTimer::singleShot(0, &loop, answer);
    loop.exec();
}

// Records every question and answers from a queue; an empty queue gives the cautious
// answer, as the headless default would. Each question runs a short event loop, as a box
// does.
class RecordingPrompt : public IUserPrompt
{
public:
    Answer ask(const Question &question) override
    {
        asked.push_back(question);
        runAsBox();
        if (answers.empty())
            return cautiousAnswer(question.buttons);
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }

    std::vector<Question> asked;
    std::deque<Answer> answers;
};

// Answers like RecordingPrompt; while the box whose text holds `trigger` is up, runs
// `whileUp` first, as the event loop of a real box would let the world go on. That box
// is answered with `triggerAnswer`, or without one as Enter answers it: its default.
class BoxWithLifePrompt : public RecordingPrompt
{
public:
    Answer ask(const Question &question) override
    {
        if (!trigger.isEmpty() && question.text.contains(trigger)) {
            asked.push_back(question);
            runAsBox(std::exchange(whileUp, nullptr));
            return triggerAnswer.value_or(defaultAnswerOf(question));
        }
        return RecordingPrompt::ask(question);
    }

    QString trigger;
    std::optional<Answer> triggerAnswer;
    std::function<void()> whileUp;
};

// Installs a prompt as the program's for the life of the object, then restores the
// headless default.
class ScopedUserPrompt
{
public:
    explicit ScopedUserPrompt(std::shared_ptr<IUserPrompt> prompt) { setUserPrompt(std::move(prompt)); }
    ~ScopedUserPrompt() { setUserPrompt(nullptr); }
    ScopedUserPrompt(const ScopedUserPrompt &) = delete;
    ScopedUserPrompt &operator=(const ScopedUserPrompt &) = delete;
};
