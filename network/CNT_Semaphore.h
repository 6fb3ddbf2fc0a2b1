#pragma once
// One System V semaphore (set of one) guarding a shared-memory picture.
// Value 1: the picture is free; 0: a party is reading or writing it.

class CNT_Semaphore
{
public:
    explicit CNT_Semaphore(int key);
    // Releasing the object leaves the semaphore's value alone: the set is
    // removed with its share, and a +1 here could let writer and reader in at
    // once when the share has been made again meanwhile.
    ~CNT_Semaphore() = default;

    // Creates (or opens) the set with count semaphores, owner-only access, and
    // sets semaphore 0 to 1. Returns the set id or -1; the id is kept only when
    // setting the value succeeded too.
    int create_sem(int count);
    // Opens an existing set (the reading side's first step). Returns id or -1.
    int get_sem();
    // Takes the semaphore, waiting at most waitMs. False on time-out, error or
    // no set. Taking and giving are undone by the kernel if the process dies.
    bool P_sem(int waitMs = kDefaultWaitMs);
    // Gives it back.
    void V_sem();
    // +1 that the kernel takes back when the process ends.
    void retInitPV();

    int key() const { return _key; }
    int semid() const { return _semid; }

    static constexpr int kDefaultWaitMs = 200;

private:
    bool change(int delta, int waitMs);

    int _key;
    int _semid = -1;
};
