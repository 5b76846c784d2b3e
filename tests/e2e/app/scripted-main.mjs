// A bridge for a second instance of the main page: the mailbox check and the
// copy job are scripted (their answers come from the test), every other
// command goes to the real native side. Everything else is the real page.

/** Runs in the page: starts the page on the scripted bridge. */
export function startScriptedMain(check, progressSteps) {
  const real = window.__QUILLBOX__;
  const fake = { calls: [], polls: 0, stopped: false };
  let step = -1;
  const progress = () => {
    if (step < 0) throw 'no job';
    const answer = progressSteps[Math.min(step, progressSteps.length - 1)];
    if (!fake.stopped) step += 1;
    return answer;
  };
  const scripted = {
    run_preflight: () => check,
    start_job: () => {
      step = 0;
      return null;
    },
    get_live_progress: () => {
      fake.polls += 1;
      return progress();
    },
    stop_job: () => {
      fake.stopped = true;
      return null;
    },
  };
  const bridge = {
    ...real,
    async invoke(name, args, options) {
      fake.calls.push(name);
      if (name in scripted) return scripted[name](args);
      return real.invoke(name, args, options);
    },
    plugin: (operation, args) => real.plugin(operation, args),
    listen: (event, handler) => real.listen(event, handler),
  };
  window.__scripted = fake;
  return import('./index.js').then((page) => {
    // Out of the document, so that the tests' selectors meet only this instance.
    document.getElementById('app').remove();
    const root = document.createElement('div');
    root.id = 'scripted-root';
    document.body.append(root);
    page.startMainPage(root, bridge);
    return true;
  });
}
