// Constants, constant groups and constant expressions.

const Base = 7 / -2;
const Rest = 7 % -2;
const Fixed: Scaled = 5;        //! 213
const Plain = Fixed: 3;         //! 213
const Broken = 1 / 0;           //! 29
const { Red = 1, Green, Blue }
const Base = 8;                 //! 201
new Base2 = Base;

main()
{
    const Local = 2;
    const Unused = 3;           //! 203
    return Base2 + Local + Red + Green + Blue + Rest + Plain + Broken + Scaled; //! 213
}
