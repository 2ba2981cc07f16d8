// A deterministic clock for timer-driven scripts: Date.now and the timer functions, advanced by hand.
function createFakeClock(start = 1_700_000_000_000) {
  let now = start;
  let nextId = 1;
  const timers = new Map(); // id -> {at, fn, every}

  function add(fn, ms, every) {
    const id = nextId++;
    const wait = Math.max(0, Number(ms) || 0);
    timers.set(id, { at: now + wait, fn, every: every ? Math.max(1, wait) : 0, seq: id });
    return id;
  }
  function clear(id) { timers.delete(id); }

  // Runs every timer due up to now + ms, in time order, letting promise callbacks settle between them.
  async function advance(ms) {
    const end = now + ms;
    await flush();
    for (;;) {
      let due = null;
      for (const [id, t] of timers) {
        if (t.at <= end && (!due || t.at < due[1].at || (t.at === due[1].at && t.seq < due[1].seq))) due = [id, t];
      }
      if (!due) break;
      const [id, t] = due;
      now = Math.max(now, t.at);
      if (t.every) { t.at += t.every; t.seq = nextId++; } else timers.delete(id);
      t.fn();
      await flush();
    }
    now = end;
    await flush();
  }

  // Lets every promise callback that is already queued (and those they queue) run.
  async function flush() {
    for (let i = 0; i < 3; i++) await new Promise((resolve) => setImmediate(resolve));
  }

  const FakeDate = class extends Date {
    constructor(...args) { if (args.length) super(...args); else super(now); }
    static now() { return now; }
  };

  return {
    Date: FakeDate,
    setTimeout: (fn, ms) => add(fn, ms, false),
    clearTimeout: clear,
    setInterval: (fn, ms) => add(fn, ms, true),
    clearInterval: clear,
    requestAnimationFrame: (fn) => add(() => fn(now), 16, false),
    advance,
    flush,
    now: () => now,
    pending: () => timers.size,
  };
}

module.exports = { createFakeClock };
