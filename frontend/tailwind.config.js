import forms from '@tailwindcss/forms';

/** @type {import('tailwindcss').Config} */
export default {
  content: ['./index.html', './src/**/*.{js,jsx}'],
  theme: {
    extend: {
      colors: {
        primary: '#FF8C42',
        primaryDark: '#E66A1B',
        text: { DEFAULT: '#2D3436', muted: '#636E72' },
        surface: '#FFFFFF',
      },
      fontFamily: {
        body: ['Nunito', 'sans-serif'],
        display: ['"Space Grotesk"', 'sans-serif'],
      },
      borderRadius: {
        lg: '0.5rem',
        xl: '1rem',
        '2xl': '1.5rem',
        '3xl': '2rem',
      },
      animation: {
        // Tailwind's spin, drawn 24 times a turn instead of at every frame:
        // the window draws without the GPU, and a spinner redrawn 60 times a
        // second took about a third of a core from the generation it shows.
        'spin-stepped': 'spin 1s steps(24) infinite',
      },
      boxShadow: {
        neostyle: '6px 6px 0px rgba(0,0,0,.05), inset -2px -2px 0px rgba(0,0,0,.02)',
        'neostyle-hover': '3px 3px 0px rgba(0,0,0,.05), inset -2px -2px 0px rgba(0,0,0,.02)',
        'button-depth': '0 4px 0 #E66A1B',
        'button-depth-secondary': '0 4px 0 #D1D5DB',
        'inner-depth': 'inset 3px 3px 8px rgba(0,0,0,.06)',
      },
    },
  },
  plugins: [forms],
};
