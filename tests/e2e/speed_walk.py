"""The speed test walked in the demo, as a user does it: Details, "Check speed", "Start test", then
the result with its latency, download and upload figures on the screen. A failed test fails the
run, so a break of trust or protocol between the client and the sandbox's speed port shows in CI.
Both drivers call this: the desktop one with the pointer, the TV one with the remote's keys."""
import re

from a11y_common import Failure, log

RESULT_SECONDS = 90  # a test is at most 30 s; a loaded machine starts it late


def _result(run_texts, controls):
    """"done" with the average shown, "failed" with the failure text shown, else None."""
    names = {n for _, n, _ in controls()}
    if run_texts["speedTestFailed"] in names:
        return "failed"
    if run_texts["speedTestAverage"] in names:
        return "done"
    return None


def _figures(texts):
    """The latency ("N ms") and the readings' values, each with a number in it."""
    import drive
    latency = [n for _, n, _ in drive.controls() if re.fullmatch(r"\d+ ms", n or "")]
    readings = {}
    for r, n, node in drive.controls():
        if r == "label" and n in (texts["speedDown"], texts["speedUp"]):
            value = drive.reading_text(node)
            if re.search(r"[1-9]", value):
                readings[n] = value
    if not latency or len(readings) < 2:
        return None
    return f"latency {latency[0]}, " + ", ".join(f"{k} {v}" for k, v in sorted(readings.items()))


def _wait_result(texts, wait_for):
    import drive
    outcome = wait_for("the speed test's result", lambda: _result(texts, drive.controls), RESULT_SECONDS)
    if outcome == "failed":
        raise Failure(f"the speed test failed: {texts['speedTestFailed']!r}")
    figures = wait_for("the speed test's figures", lambda: _figures(texts))
    log(f"speed test: {figures}")


def desktop_step(run):
    """The step of drive.Run, between connecting and disconnecting."""
    import drive

    def speed_test():
        texts = run.texts
        drive.click(drive.wait_for("the Details button", lambda: drive.find("push button", texts["detailsShow"])))
        drive.click(drive.wait_for("the speed test row", lambda: drive.find("push button", texts["speedTestTitle"])))
        drive.click(drive.wait_for("the Start test button", lambda: drive.find("push button", texts["speedTestStart"])))
        _wait_result(texts, lambda what, probe, seconds=drive.STEP_SECONDS: drive.wait_for(what, probe, seconds))
        run.screenshot("speed-test")
        drive.click(drive.wait_for("the panel's Close", lambda: drive.find("push button", run.t("close"))))
        run.status("status-connected")
    return speed_test


def tv_step(run):
    """The step of drive_tv.TvRun, from the toggle back to the toggle."""
    import drive_tv

    def speed_test():
        en = run.current
        drive_tv.press("down")
        run.focus_is(en["detailsShow"], "the details capsule")
        # The details page takes the focus under the capsule's name: told apart by role.
        on_capsule = (drive_tv.focused()[0], en["detailsShow"])
        drive_tv.press("enter")
        drive_tv.wait_for("the details panel",
                          lambda: (drive_tv.focused() or (None, None))[:2] not in (on_capsule, (None, None)))
        run.move_to(en["speedTestTitle"])
        drive_tv.press("enter")
        # On the TV the Start button takes the first focus.
        run.focus_is(en["speedTestStart"], "the Start test button")
        drive_tv.press("enter")
        _wait_result(en, lambda what, probe, seconds=drive_tv.STEP_SECONDS: drive_tv.wait_for(what, probe, seconds))
        run.screenshot("speed-test")
        run.back_to(en["detailsShow"])
        run.focus_is(en["detailsShow"], "the details capsule after the speed test")
        drive_tv.press("up")
        run.focus_is_toggle()
    return speed_test
