// @ts-check
// Addresses the build fixes for the product: its web site and its support
// mailbox. Builds for another site change them here.

/** Root of the product web site, without a trailing slash. */
export const PRODUCT_SITE = 'https://quillbox.app';

/** Where users write for help. */
export const SUPPORT_EMAIL = 'support@quillbox.app';
