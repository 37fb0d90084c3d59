#pragma once
// Stops a timer that could touch the model while a long run processes events (the
// autosave during an export or print), and starts it again, with its own interval,
// when the run ends.
#include <QPointer>
#include <QTimer>

class TimerHold {
public:
    explicit TimerHold(QTimer* t) : timer_(t), was_active_(t && t->isActive())
    {
        if (was_active_)
            timer_->stop();
    }
    ~TimerHold()
    {
        if (was_active_ && timer_)
            timer_->start();
    }
    TimerHold(const TimerHold&) = delete;
    TimerHold& operator=(const TimerHold&) = delete;

private:
    QPointer<QTimer> timer_;
    bool was_active_;
};
