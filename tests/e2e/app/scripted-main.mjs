// A bridge for a second instance of the main page: what the test scripts is
// answered by the script, every other command goes to the real native side.
// Everything else is the real page. Scripted are, when given: the mailbox
// check and the copy job (`check`, `progress`: the answers of successive
// polls), and the native file dialogs (`dialogs`: for "dialog|open" and
// "dialog|save" the paths to answer, in order). A dialog grants nothing on
// the native side, so text files written to a scripted save path are kept
// in `window.__scripted.written` instead.

/** Runs in the page: starts the page on the scripted bridge. */
export function startScriptedMain({ check = null, progress: progressSteps = null, dialogs = {} }) {
  const real = window.__QUILLBOX__;
  const fake = { calls: [], polls: 0, stopped: false, written: {}, dialogs: [] };
  let step = -1;
  const progress = () => {
    if (step < 0) throw 'no job';
    const answer = progressSteps[Math.min(step, progressSteps.length - 1)];
    if (!fake.stopped) step += 1;
    // A stopped job's task has wound down by the next poll.
    return fake.stopped ? { ...answer, finished: true } : answer;
  };
  const scripted = {
    ...(check ? { run_preflight: () => check } : {}),
    ...(progressSteps
      ? {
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
        }
      : {}),
  };
  const answers = { 'dialog|open': [...(dialogs['dialog|open'] ?? [])], 'dialog|save': [...(dialogs['dialog|save'] ?? [])] };
  const savePaths = new Set(answers['dialog|save']);
  const bridge = {
    ...real,
    async invoke(name, args, options) {
      fake.calls.push(name);
      if (name in scripted) return scripted[name](args);
      return real.invoke(name, args, options);
    },
    async plugin(operation, args) {
      if (operation in answers && answers[operation].length > 0) {
        fake.dialogs.push({ operation, title: args?.title ?? '' });
        return answers[operation].shift();
      }
      if (operation === 'fs|write_text_file' && savePaths.has(args?.path)) {
        fake.written[args.path] = args.contents;
        return null;
      }
      return real.plugin(operation, args);
    },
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
