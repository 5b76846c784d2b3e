// @ts-check
// The country of the system's time zone, guessed at the first start.

/** Time zones we know, by the country they lie in. */
const ZONES_BY_COUNTRY = {
  DE: ['Europe/Berlin'],
  AT: ['Europe/Vienna'],
  CH: ['Europe/Zurich'],
  US: [
    'America/New_York',
    'America/Chicago',
    'America/Denver',
    'America/Los_Angeles',
    'America/Phoenix',
    'America/Anchorage',
    'Pacific/Honolulu',
    'America/Detroit',
    'America/Indiana/Indianapolis',
    'America/Boise',
  ],
  GB: ['Europe/London'],
  FR: ['Europe/Paris'],
  IT: ['Europe/Rome'],
  ES: ['Europe/Madrid', 'Atlantic/Canary'],
  NL: ['Europe/Amsterdam'],
  BE: ['Europe/Brussels'],
  PT: ['Europe/Lisbon'],
  SE: ['Europe/Stockholm'],
  NO: ['Europe/Oslo'],
  DK: ['Europe/Copenhagen'],
  FI: ['Europe/Helsinki'],
  PL: ['Europe/Warsaw'],
  CZ: ['Europe/Prague'],
  HU: ['Europe/Budapest'],
  RO: ['Europe/Bucharest'],
  GR: ['Europe/Athens'],
  IE: ['Europe/Dublin'],
  LU: ['Europe/Luxembourg'],
  CA: ['America/Toronto', 'America/Vancouver', 'America/Edmonton', 'America/Winnipeg', 'America/Halifax'],
  AU: ['Australia/Sydney', 'Australia/Melbourne', 'Australia/Brisbane', 'Australia/Perth', 'Australia/Adelaide'],
  JP: ['Asia/Tokyo'],
  CN: ['Asia/Shanghai'],
  IN: ['Asia/Kolkata'],
  SG: ['Asia/Singapore'],
  HK: ['Asia/Hong_Kong'],
  KR: ['Asia/Seoul'],
  AE: ['Asia/Dubai'],
  BR: ['America/Sao_Paulo'],
  AR: ['America/Argentina/Buenos_Aires'],
  CL: ['America/Santiago'],
  CO: ['America/Bogota'],
  MX: ['America/Mexico_City'],
};

/**
 * @param {() => string | undefined} timeZone reads the system's IANA zone
 * @returns {string} two letters; "US" for unknown zones or errors
 */
export function detectCountry(timeZone) {
  try {
    const zone = timeZone();
    const hit = Object.entries(ZONES_BY_COUNTRY).find(([, zones]) => zones.includes(zone ?? ''));
    return hit ? hit[0] : 'US';
  } catch {
    return 'US';
  }
}
