// The page's own list; its names are exactly those the engine knows.
const portrait = (n) => `https://i.pravatar.cc/112?img=${n}`;

export const VOICES = Object.freeze([
  { name: 'Jasper', gender: 'M', img: portrait(12), description: 'Male, Deep' },
  { name: 'Bella', gender: 'F', img: portrait(5), description: 'Female, Soft' },
  { name: 'Luna', gender: 'F', img: portrait(9), description: 'Female, Energetic' },
  { name: 'Bruno', gender: 'M', img: portrait(13), description: 'Male, Warm' },
  { name: 'Rosie', gender: 'F', img: portrait(16), description: 'Female, Bright' },
  { name: 'Hugo', gender: 'M', img: portrait(14), description: 'Male, Calm' },
  { name: 'Kiki', gender: 'F', img: portrait(20), description: 'Female, Playful' },
  { name: 'Leo', gender: 'M', img: portrait(15), description: 'Male, Neutral' },
].map((v) => Object.freeze(v)));

export const AVATAR_SERVICE = 'https://ui-avatars.com';

/** The initials avatar that stands in for a portrait that failed to load. */
export function initialsAvatarUrl(name) {
  const query = new URLSearchParams({ name, background: 'FF8C42', color: 'fff', size: '56' });
  return `${AVATAR_SERVICE}/api/?${query}`;
}
