/*
 * Wirelane jobs: print a job and learn what became of it.
 *
 * A small library over the fourteen port functions of wirelane.h. Each job
 * gets a verdict:
 *   printed      - confirmed by the printer's end answer, or by its ETB count
 *                  after the answer was lost;
 *   not printed  - nothing of it will print: it never reached the printer, or
 *                  the printer discarded it on request;
 *   held         - the printer holds it off line and prints it on its return,
 *                  unless it is discarded first;
 *   unknown      - the link or the printer cannot tell; the reason says why.
 *
 * Every job has a key the application chooses and a record in a journal file
 * the application names. Records are appended and flushed to disk before
 * each step, so a crash at any point loses no answer: WirelaneJobResolve
 * finds the job again, also from another process.
 *
 * One journal per printer: a job's ETB evidence is read against the count the
 * printer had when the job started, so a new job is refused while the journal
 * holds one that is held, or unknown while that count can still tell
 * (resolve or discard it first).
 *
 * All functions return 1 on success and 0 on failure; `outcome->error` says
 * why a call failed. Plain C; link the wirelane_job library.
 */
#ifndef WIRELANE_JOB_H
#define WIRELANE_JOB_H

#include "wirelane.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { WIRELANE_JOB_PRINTED = 1, WIRELANE_JOB_NOT_PRINTED = 2, WIRELANE_JOB_HELD = 3, WIRELANE_JOB_UNKNOWN = 4 };

/* Why a job has its verdict. */
enum {
    WIRELANE_JOB_REASON_NONE = 0,
    WIRELANE_JOB_REASON_END_ANSWER = 1,           /* printed: the printer confirmed the end */
    WIRELANE_JOB_REASON_ETB_COUNT = 2,            /* printed: its ETB count shows the job's end was processed */
    WIRELANE_JOB_REASON_OFFLINE_AT_START = 3,     /* not printed: off line or unreachable, nothing sent */
    WIRELANE_JOB_REASON_BEGIN_REFUSED = 4,        /* not printed: the begin broke the protocol, nothing sent */
    WIRELANE_JOB_REASON_NOTHING_SENT = 5,         /* not printed: the link failed before any byte of the job */
    WIRELANE_JOB_REASON_STOPPED_BEFORE_DATA = 6,  /* not printed: the process stopped before sending it */
    WIRELANE_JOB_REASON_DISCARDED = 7,            /* not printed: the printer discarded it on request */
    WIRELANE_JOB_REASON_PRINTER_OFFLINE = 8,      /* held: the printer is off line with the job */
    WIRELANE_JOB_REASON_NO_EVIDENCE = 9,          /* unknown: no end answer, and this link gives no ETB count */
    WIRELANE_JOB_REASON_NO_STATUS = 10,           /* unknown: the printer did not answer a status request */
    WIRELANE_JOB_REASON_PARTLY_SENT = 11,         /* unknown: the link failed part-way through the job */
    WIRELANE_JOB_REASON_STILL_PRINTING = 12,      /* unknown: on line, not finished within the wait */
    WIRELANE_JOB_REASON_COUNT_MOVED = 13,         /* unknown: the ETB count moved past this job (another job ran) */
    WIRELANE_JOB_REASON_CLEAR_UNCONFIRMED = 14,   /* unknown: a clear was sent but not answered */
    WIRELANE_JOB_REASON_NO_COUNT = 15,            /* unknown: the status carried no ETB count */
    WIRELANE_JOB_REASON_CLEARED_PART_PRINTED = 16 /* unknown: cleared, but part of it may have printed first */
};

/* Why a call failed (result 0). */
enum {
    WIRELANE_JOB_OK = 0,
    WIRELANE_JOB_ERROR_BAD_ARGUMENT = 1,
    WIRELANE_JOB_ERROR_JOURNAL_UNREADABLE = 2,
    WIRELANE_JOB_ERROR_JOURNAL_DAMAGED = 3, /* a complete record fails its check: nothing is changed */
    WIRELANE_JOB_ERROR_JOURNAL_WRITE = 4,
    WIRELANE_JOB_ERROR_KEY_EXISTS = 5,
    WIRELANE_JOB_ERROR_KEY_UNKNOWN = 6,
    WIRELANE_JOB_ERROR_UNRESOLVED_JOB = 7, /* `key` names the held or unknown job */
    WIRELANE_JOB_ERROR_PORT_NEEDED = 8     /* the journal alone cannot answer: pass an open port */
};

/* Keys: 1 to 64 characters from A-Z a-z 0-9 . _ - */
#define WIRELANE_JOB_KEY_MAX 64

typedef struct WirelaneJobOutcome {
    int32_t verdict; /* WIRELANE_JOB_PRINTED ... when the call succeeded */
    int32_t reason;  /* WIRELANE_JOB_REASON_... */
    int32_t error;   /* WIRELANE_JOB_ERROR_... when the call failed */
    char key[WIRELANE_JOB_KEY_MAX + 1];
} WirelaneJobOutcome;

typedef struct WirelaneJobOptions {
    /* Longest wait, after a lost or wrong end answer, for an on-line printer
       to show the job's ETB count; 0 takes the default (10 minutes). */
    uint32_t evidenceWaitMs;
} WirelaneJobOptions;

/* Prints `size` bytes on `port` (opened on `portName`, which tells the layer
   what evidence the link offers) as job `key`, recorded in `journalPath`
   (created when missing). `options` may be null. */
int32_t WirelaneJobPrint(WirelanePort port, const WirelaneChar* portName, const char* journalPath, const char* key,
                         const void* data, uint32_t size, const WirelaneJobOptions* options,
                         WirelaneJobOutcome* outcome);

/* The verdict of job `key`. A job the journal settled needs no port (pass
   null); a held or unknown one is asked of the printer on `port`, waiting up
   to `waitMs` for the printer to finish it (0: ask once). */
int32_t WirelaneJobResolve(WirelanePort port, const char* journalPath, const char* key, uint32_t waitMs,
                           WirelaneJobOutcome* outcome);

/* Discards held or unknown job `key` with the printer's buffer clear, where
   the link offers the evidence to tell the result: "not printed" once the
   printer confirmed the clear before the job's end was processed, "printed"
   when it had already printed. */
int32_t WirelaneJobDiscard(WirelanePort port, const char* journalPath, const char* key, WirelaneJobOutcome* outcome);

/* "printed", "not printed", "held", "unknown"; "" for other values. */
const char* WirelaneJobVerdictName(int32_t verdict);
/* Short English texts for reasons and errors; "" for other values. */
const char* WirelaneJobReasonText(int32_t reason);
const char* WirelaneJobErrorText(int32_t error);

#ifdef __cplusplus
}
#endif

#endif /* WIRELANE_JOB_H */
