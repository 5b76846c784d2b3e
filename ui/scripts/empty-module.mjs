// @ts-check
// Stands in for Node modules that bundled packages import but never use in a browser.
export default {};
