#pragma once

namespace velora {

// Which of the plays asked for may still reach the player, and show their
// errors. Plays chosen from the channel list are not serialised: each reaches
// the player when its address is known. A play that has to be the newest (one
// asked for from the guide grid, an archived programme, a reconnect to one)
// ends every play asked for before it, those from the list included: a zap
// whose address comes late must not replace the archived programme started
// after it, which the screen then still believes is playing. A later play of
// either kind ends it in turn.
class PlayOrder
{
public:
    enum class Rule { RunsToItsEnd, NewestOnly };

    struct Play
    {
        int number = 0;
        Rule rule = Rule::RunsToItsEnd;
    };

    Play start(Rule rule)
    {
        const Play play{++_newest, rule};
        if (rule == Rule::NewestOnly)
            _barrier = play.number;
        return play;
    }

    bool isCurrent(const Play &play) const
    {
        if (play.number <= 0 || play.number > _newest || play.number < _barrier)
            return false;
        return play.rule == Rule::RunsToItsEnd || play.number == _newest;
    }

    int newest() const { return _newest; }

private:
    int _newest = 0;
    int _barrier = 0; // the newest play that ended those before it
};

} // namespace velora
